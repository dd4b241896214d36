// Where a multiplayer match meets the level's classes. The level knows nothing of the
// match's classes: in a multiplayer map the match's controller, a behaviour registered
// with the class registry like any other, attaches itself to the level controller
// (GameControl::set_match). The routines and operations by name that GameControl,
// Player and Enemy use in a match ("Disconnect", "SpawnBot", "MPlayerDied", ...) then
// run on the level controller when its class has them and on the match's otherwise.
#pragma once

#include <span>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/value.h"

namespace game {

// The networked companion of a player tank (on the same object); Player hides a tank of a
// multiplayer map that has none.
inline constexpr std::string_view kNetworkedPlayerClass = "PlayerMultiplayer";
// The match's controller: the level controller adds one to itself in a multiplayer map.
inline constexpr std::string_view kMatchControllerClass = "MatchController";

// Starts the routine `name` on `level` when its class has one, else on `match` when that
// has one; when neither has it, one error line names the level's class.
bool start_routine_with_match(engine::Component& level, engine::Component* match, std::string_view name,
                              std::span<const engine::Value> args = {});
// The same for an operation; its result, or none.
engine::Value call_with_match(engine::Component& level, engine::Component* match, std::string_view name,
                              std::span<const engine::Value> args = {});

}  // namespace game
