#include "level/autodrive.h"

#include <cmath>
#include <vector>

#include "engine/core/clock.h"
#include "engine/input/input.h"
#include "engine/nav/nav.h"
#include "level/player.h"

namespace game {

using engine::Vec3;

namespace {

constexpr double kReplanEvery = 0.5;     // seconds: the way is planned again from where the tank is
constexpr float kCornerReached = 2.5f;   // metres: a corner this near is passed
constexpr float kFacing = 3;             // degrees: nearer than this the tank drives straight
constexpr float kDriveWithin = 35;       // degrees: farther off, it turns on the spot
constexpr double kStuckCheck = 1.5;      // seconds between checks that it got anywhere
constexpr float kStuckBelow = 0.75f;     // metres: less than this since the last check is stuck
constexpr double kBackOff = 0.8;         // seconds of reversing out of a stuck spot
constexpr double kSidestep = 2.0;        // seconds of driving off to one side after that
constexpr float kSidestepBy = 6;         // metres to that side: round what blocks the way

// The first corner of the way that is not already passed; the goal without a way.
Vec3 next_corner(const std::vector<Vec3>& corners, Vec3 at, Vec3 goal) {
  for (const Vec3& c : corners)
    if (across_ground(c, at) > kCornerReached) return c;
  return goal;
}

// Positive about the vertical is a turn to the right.
float turn_toward(Vec3 ahead, Vec3 way, float within) {
  if (Vec3::angle(ahead, way) <= within) return 0;
  return Vec3::cross(ahead, way).y > 0 ? 1.0f : -1.0f;
}

}  // namespace

float across_ground(Vec3 a, Vec3 b) { return Vec3(a.x - b.x, 0, a.z - b.z).length(); }

DriveAxes Steering::face(const engine::Transform& tank, Vec3 point, float within) {
  const Vec3 to = point - tank.position();
  return {0, turn_toward(Vec3(tank.forward().x, 0, tank.forward().z), Vec3(to.x, 0, to.z), within)};
}

DriveAxes Steering::toward(const engine::Transform& tank, Vec3 goal) {
  const double now = engine_.clock().time();
  const Vec3 at = tank.position();
  if (checked_at_ < -1e8) {
    checked_at_ = now;
    checked_from_ = at;
  }
  // A goal that moves (a tank being chased) is planned again once it has gone a little way.
  constexpr float kGoalMoved = 2;
  if (across_ground(goal, planned_goal_) > kGoalMoved) planned_at_ = -1e9;
  if (engine::NavSystem* nav = engine_.system<engine::NavSystem>(); nav && now - planned_at_ >= kReplanEvery) {
    nav->find_path(at, goal, 4.0f, &corners_);
    planned_at_ = now;
    planned_goal_ = goal;
  }
  const Vec3 way_on = next_corner(corners_, at, goal) - at;
  if (now - checked_at_ >= kStuckCheck) {
    if (across_ground(at, checked_from_) < kStuckBelow && now >= sidestep_until_) {
      side_ = -side_;
      backing_until_ = now + kBackOff;
      sidestep_until_ = backing_until_ + kSidestep;
      const Vec3 across = Vec3::cross(Vec3::up(), Vec3(way_on.x, 0, way_on.z)).normalized();
      sidestep_to_ = at + across * (kSidestepBy * side_);
    }
    checked_at_ = now;
    checked_from_ = at;
  }
  if (now < backing_until_) return {-1, 0};
  const Vec3 aim = now < sidestep_until_ ? sidestep_to_ - at : way_on;
  const Vec3 ahead(tank.forward().x, 0, tank.forward().z), way(aim.x, 0, aim.z);
  return {Vec3::angle(ahead, way) < kDriveWithin ? 1.0f : 0.0f, turn_toward(ahead, way, kFacing)};
}

DriveOutcome drive_tank_to(engine::Engine& engine, engine::GameObject& tank, Vec3 goal, float within, double max_seconds) {
  engine::Input* input = engine.system<engine::Input>();
  const engine::Handle<engine::GameObject> alive(&tank);
  const engine::Handle<Player> driver(tank.get_component<Player>());
  const engine::Clock& clock = engine.clock();
  const double start = clock.time();
  Steering steering(engine);
  DriveOutcome out;
  if (driver && !driver->Active) {
    out.not_in_play = true;
    out.distance_left = across_ground(tank.transform().position(), goal);
    return out;
  }
  while (input && alive) {
    const engine::Transform& t = alive->transform();
    out.distance_left = across_ground(t.position(), goal);
    out.seconds = clock.time() - start;
    if (out.distance_left <= within) {
      out.arrived = true;
      break;
    }
    if (driver && !driver->Active) {
      out.destroyed = driver->Dying;
      out.taken_over = !driver->Dying;
      break;
    }
    if (out.seconds >= max_seconds) break;
    const DriveAxes axes = steering.toward(t, goal);
    input->set_axis_override("Vertical", axes.vertical);
    input->set_axis_override("Horizontal", axes.horizontal);
    engine.run_frame();
  }
  if (input) {
    input->set_axis_override("Vertical", 0);
    input->set_axis_override("Horizontal", 0);
  }
  return out;
}

}  // namespace game
