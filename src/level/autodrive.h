// Drives the player's tank through the input axes, as a player at the keys would: it plans
// the way over the navigation mesh, turns toward the next corner of it, drives on when it
// faces it and backs off when it sticks. Scripted runs (the console's "drive" command, the
// scripted campaign player) use it to play a level end to end without counting frames.
#pragma once

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/math/vec.h"

namespace game {

// The keyboard axes for one frame: "Vertical" and "Horizontal", each -1, 0 or 1.
struct DriveAxes {
  float vertical = 0;
  float horizontal = 0;
};

// Steers one tank toward a goal, frame by frame, along the navigation mesh; when the tank
// gets nowhere (on something the mesh does not know, like another tank) it backs off and
// goes round on one side, the other side the next time.
class Steering {
 public:
  explicit Steering(engine::Engine& engine) : engine_(engine) {}
  // The axes that take `tank` on toward `goal` this frame.
  DriveAxes toward(const engine::Transform& tank, engine::Vec3 goal);
  // Turns on the spot to face `point` (within `within` degrees): the "Horizontal" axis only.
  static DriveAxes face(const engine::Transform& tank, engine::Vec3 point, float within);
  // Forgets the way planned, so that the next goal is planned at once.
  void replan() { planned_at_ = -1e9; }

 private:
  engine::Engine& engine_;
  std::vector<engine::Vec3> corners_;
  engine::Vec3 planned_goal_;
  double planned_at_ = -1e9, checked_at_ = -1e9, backing_until_ = -1e9, sidestep_until_ = -1e9;
  engine::Vec3 checked_from_, sidestep_to_;
  float side_ = 1;
};

// Distance across the ground (height left out).
float across_ground(engine::Vec3 a, engine::Vec3 b);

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
