/*
 * Sends a navigation agent to random nearby points on a repeating timer, which finds NewPosition
 * by the name registered in describe, so both strings must match.
 */
#include "frontend/tank_wander.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/random.h"

namespace frontend {

namespace {
constexpr double kWanderPeriod = 3;  // seconds between new destinations
constexpr float kReach = 30;         // metres on each horizontal axis
}  // namespace

void TankWander::on_start() {
  // An agent set beforehand takes precedence over the object's own.
  if (!agent) agent = game_object().get_component<engine::NavMeshAgent>();
  if (!agent) engine::log_error("TankWander on " + name() + " needs a NavMeshAgent");
  invoke_repeating("NewPosition", start, kWanderPeriod);
}

void TankWander::NewPosition() {
  if (!agent) return;
  const engine::Vec3 p = transform().position();
  auto& random = engine::Random::shared();
  const float dx = random.range(-kReach, kReach);
  const float dz = random.range(-kReach, kReach);
  // The offset is from the current position, so tanks can drift: from x = 10 the next x lies
  // between -20 and 40.
  agent->set_destination(engine::Vec3(p.x + dx, p.y, p.z + dz));
}

void TankWander::describe(engine::ClassBuilder<TankWander>& c) {
  c.field("agent", &TankWander::agent).field("start", &TankWander::start).op("NewPosition", &TankWander::NewPosition);
}

}  // namespace frontend
