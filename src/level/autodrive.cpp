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

float across_ground(Vec3 a, Vec3 b) { return Vec3(a.x - b.x, 0, a.z - b.z).length(); }

// The first corner of the way that is not already passed; the goal without a way.
Vec3 next_corner(const std::vector<Vec3>& corners, Vec3 at, Vec3 goal) {
  for (const Vec3& c : corners)
    if (across_ground(c, at) > kCornerReached) return c;
  return goal;
}

}  // namespace

DriveOutcome drive_tank_to(engine::Engine& engine, engine::GameObject& tank, Vec3 goal, float within, double max_seconds) {
  engine::Input* input = engine.system<engine::Input>();
  engine::NavSystem* nav = engine.system<engine::NavSystem>();
  const engine::Handle<engine::GameObject> alive(&tank);
  const engine::Handle<Player> driver(tank.get_component<Player>());
  const engine::Clock& clock = engine.clock();
  const double start = clock.time();
  std::vector<Vec3> corners;
  double planned_at = -1e9, checked_at = start, backing_until = -1e9, sidestep_until = -1e9;
  Vec3 checked_from = tank.transform().position(), sidestep_to;
  float side = 1;
  DriveOutcome out;
  if (driver && !driver->Active) {
    out.not_in_play = true;
    out.distance_left = across_ground(tank.transform().position(), goal);
    return out;
  }
  while (input && alive) {
    const double now = clock.time();
    const engine::Transform& t = alive->transform();
    const Vec3 at = t.position();
    out.distance_left = across_ground(at, goal);
    out.seconds = now - start;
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
    if (nav && now - planned_at >= kReplanEvery) {
      nav->find_path(at, goal, 4.0f, &corners);
      planned_at = now;
    }
    // Stuck (on something the mesh does not know, like another tank): back off, then drive
    // round it on one side, the other side the next time.
    const Vec3 way_on = next_corner(corners, at, goal) - at;
    if (now - checked_at >= kStuckCheck) {
      if (across_ground(at, checked_from) < kStuckBelow && now >= sidestep_until) {
        side = -side;
        backing_until = now + kBackOff;
        sidestep_until = backing_until + kSidestep;
        const Vec3 across = Vec3::cross(Vec3::up(), Vec3(way_on.x, 0, way_on.z)).normalized();
        sidestep_to = at + across * (kSidestepBy * side);
      }
      checked_at = now;
      checked_from = at;
    }
    float vertical = 0, horizontal = 0;
    if (now < backing_until) {
      vertical = -1;
    } else {
      const Vec3 aim = now < sidestep_until ? sidestep_to - at : way_on;
      const Vec3 ahead(t.forward().x, 0, t.forward().z), way(aim.x, 0, aim.z);
      const float off = Vec3::angle(ahead, way);
      // Positive about the vertical is a turn to the right.
      if (off > kFacing) horizontal = Vec3::cross(ahead, way).y > 0 ? 1.0f : -1.0f;
      if (off < kDriveWithin) vertical = 1;
    }
    input->set_axis_override("Vertical", vertical);
    input->set_axis_override("Horizontal", horizontal);
    engine.run_frame();
  }
  if (input) {
    input->set_axis_override("Vertical", 0);
    input->set_axis_override("Horizontal", 0);
  }
  return out;
}

}  // namespace game
