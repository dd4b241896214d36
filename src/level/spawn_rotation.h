// Where a tank reappears in a multiplayer map: the first spawn point in the level's
// order that was not used recently, so that the two most recent points are never reused
// while others are free. Shared by player tanks and bots.
#pragma once

#include "engine/core/transform.h"
#include "engine/math/random.h"

namespace game {

class GameControl;

// Updates the controller's recent list and returns the chosen point (null when the map
// has no spawn points at all).
engine::Transform* choose_spawn_point(GameControl& gc, engine::Random& random);

}  // namespace game
