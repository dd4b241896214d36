// Drives the player's tank to a point through the input axes, as a player at the keys
// would: it plans the way over the navigation mesh, turns toward the next corner of it,
// drives on when it faces it and backs off when it sticks. Scripted runs (the console's
// "drive" command) use it to play a level end to end without counting frames.
#pragma once

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/math/vec.h"

namespace game {

struct DriveOutcome {
  bool not_in_play = false;  // the tank was not active to begin with: nothing was driven
  bool arrived = false;
  bool taken_over = false;  // the level stopped the tank on the way (the end pad)
  bool destroyed = false;
  float distance_left = 0;  // across the ground, to the goal
  double seconds = 0;       // of game time spent
};

// Runs frames until `tank` is within `within` metres of `goal` (across the ground), the
// tank stops being active (the level took it over on the end pad, or it was destroyed),
// or `max_seconds` of game time have passed. The axes are let go at the end. A tank that
// is not active at the start (not yet in play, destroyed, on the end pad) is not driven.
DriveOutcome drive_tank_to(engine::Engine& engine, engine::GameObject& tank, engine::Vec3 goal, float within,
                           double max_seconds);

}  // namespace game
