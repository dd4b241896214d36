#include "engine/net/movement_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine::net {
namespace {

// The turn about the upright between two rotations, degrees. A tank on its nose or its back
// (tumbling after a hit) has no heading to speak of: that counts as no turn.
float turn_between(const Quat& from, const Quat& to) {
  const Vec3 a = from * Vec3{0, 0, 1}, b = to * Vec3{0, 0, 1};
  constexpr float kLeastLevel = 0.5f;  // of the forward's length along the ground
  if (std::hypot(a.x, a.z) < kLeastLevel || std::hypot(b.x, b.z) < kLeastLevel) return 0;
  const float d = std::fabs(std::atan2(b.x, b.z) - std::atan2(a.x, a.z)) * 57.29578f;
  return d > 180.0f ? 360.0f - d : d;
}

std::string over(const char* what, float amount, double budget, const char* unit) {
  char text[128];
  std::snprintf(text, sizeof text, "%s %.1f %s with %.1f %s left", what, amount, unit, budget, unit);
  return text;
}

}  // namespace

void MovementBudget::refill(double stamp) {
  refilled_at_ = stamp;
  ground_ = climb_ = turn_ = 1e30;  // capped at the first take, by that object's limits
}

bool MovementBudget::take(const MovementLimits& limits, double stamp, const Pose& from, const Pose& to,
                          std::string& why) {
  // A little slack on top of the rates: rounding on the wire, a physics step's overshoot.
  const double ground_cap = limits.max_speed * kMovementBurstSeconds + 0.5;
  const double climb_cap = limits.max_climb * kMovementBurstSeconds + 0.5;
  const double turn_cap = limits.max_turn_rate * kMovementBurstSeconds + 5.0;
  if (refilled_at_ < 0) refill(stamp);
  const double elapsed = std::max(0.0, stamp - refilled_at_);
  refilled_at_ = std::max(refilled_at_, stamp);
  ground_ = std::min(ground_cap, ground_ + limits.max_speed * elapsed);
  climb_ = std::min(climb_cap, climb_ + limits.max_climb * elapsed);
  turn_ = std::min(turn_cap, turn_ + limits.max_turn_rate * elapsed);

  const Vec3 step = to.position - from.position;
  const float ground = std::sqrt(step.x * step.x + step.z * step.z);
  const float climb = std::max(0.0f, step.y);
  const float turn = turn_between(from.rotation, to.rotation);
  if (ground > ground_) return why = over("drove", ground, ground_, "m"), false;
  if (climb > climb_) return why = over("climbed", climb, climb_, "m"), false;
  if (turn > turn_) return why = over("turned", turn, turn_, "degrees"), false;
  ground_ -= ground;
  climb_ -= climb;
  turn_ -= turn;
  return true;
}

}  // namespace engine::net
