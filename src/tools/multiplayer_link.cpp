/*
 * Finds a multiplayer controller by class name and works it through named fields and operations,
 * so its type is not needed here.
 */
#include "tools/multiplayer_link.h"

#include <array>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/value.h"

namespace game {

engine::Component* multiplayer_controller(const engine::GameObject& setup) {
  return setup.get_component("MultiplayerControl");
}

bool reattach_multiplayer_controller(engine::Component& controller, engine::GameObject* clone) {
  // The holder is set first because the reattach operation may need it.
  engine::set_field(controller, "Clone", engine::Value(clone));
  engine::Value found;
  if (!engine::call_operation(controller, "reattach", {}, &found)) return false;
  const auto complete = found.as_bool();
  // A result that is not a boolean counts as incomplete.
  return complete && *complete;
}

}  // namespace game
