/*
 * Chooses which of two components runs a routine or operation by asking their registered classes
 * for the name, then hands the call to the engine.
 */
#include "level/match_seam.h"

#include "engine/core/registry.h"

namespace game {

bool start_routine_with_match(engine::Component& level, engine::Component* match, std::string_view name,
                              std::span<const engine::Value> args) {
  // A null match leaves the level as the target, so match is dereferenced only after its class has
  // been asked.
  const bool to_match = !level.class_info().routine(name) && match && match->class_info().routine(name);
  return engine::start_routine_by_name(to_match ? *match : level, name, args);
}

engine::Value call_with_match(engine::Component& level, engine::Component* match, std::string_view name,
                              std::span<const engine::Value> args) {
  const bool to_match = !level.class_info().operation(name) && match && match->class_info().operation(name);
  engine::Value result;
  engine::call_operation(to_match ? *match : level, name, args, &result);
  return result;
}

}  // namespace game
