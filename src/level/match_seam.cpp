#include "level/match_seam.h"

#include "engine/core/registry.h"

namespace game {

std::string participant_name(std::string_view object_name) {
  const size_t first = object_name.find(' ');
  if (first == std::string_view::npos) return {};
  const std::string_view rest = object_name.substr(first + 1);
  return std::string(rest.substr(0, rest.find(' ')));
}

std::string participant_object_name(std::string_view name) { return "Player " + std::string(name); }

bool start_routine_with_match(engine::Component& level, engine::Component* match, std::string_view name,
                              std::span<const engine::Value> args) {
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
