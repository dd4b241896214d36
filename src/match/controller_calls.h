// Calls by name on the level controller, which passes what it lacks to the match's
// controller attached to it ("CheckName", "AddPlayer", "ConsoleOut", "MPlayerDied", ...).
#pragma once

#include <array>
#include <string_view>

#include "engine/core/value.h"
#include "level/game_control.h"

namespace game {

template <class... A>
engine::Value call_controller(GameControl& gc, std::string_view operation, A&&... args) {
  const std::array<engine::Value, sizeof...(A)> values{engine::Value(std::forward<A>(args))...};
  return gc.call_match(operation, values);
}

}  // namespace game
