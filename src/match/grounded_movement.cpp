#include "match/grounded_movement.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/physics.h"

namespace game {

using engine::Vec3;

namespace {

constexpr int kMostHitsPassed = 8;   // moving bodies a ray looks past
constexpr float kGroundProbe = 60;   // how far down the ground is looked for

bool part_of(const engine::GameObject* object, const engine::GameObject& mover) {
  for (; object; object = object->parent())
    if (object == &mover) return true;
  return false;
}

}  // namespace

std::optional<GroundedMovement::Hit> GroundedMovement::fixed_hit(const engine::GameObject& mover, Vec3 origin,
                                                                 Vec3 direction, float distance) const {
  for (int i = 0; i < kMostHitsPassed && distance > 0; ++i) {
    const auto hit = engine::raycast(engine(), origin, direction, distance, engine::kDefaultRaycastLayers,
                                     engine::QueryTriggers::Ignore);
    if (!hit) return std::nullopt;
    if (!hit->rigidbody && !part_of(hit->game_object, mover))
      return Hit{hit->point, hit->game_object ? hit->game_object->name() : std::string()};
    // A moving body or the tank itself: look on past it.
    constexpr float kPast = 0.05f;
    origin = hit->point + direction * kPast;
    distance -= hit->distance + kPast;
  }
  return std::nullopt;
}

std::string GroundedMovement::refusal(const engine::GameObject& mover, const engine::net::Pose& from,
                                      const engine::net::Pose& to) const {
  if (!enabled()) return {};
  char text[160];
  const Vec3 up{0, 1, 0};
  const Vec3 body_from = from.position + up * body_height, body_to = to.position + up * body_height;
  const Vec3 path = body_to - body_from;
  if (const float length = path.length(); length > 1e-3f) {
    if (const auto wall = fixed_hit(mover, body_from, path * (1.0f / length), length)) {
      std::snprintf(text, sizeof text, "passed through %s", wall->name.empty() ? "a wall" : wall->name.c_str());
      return text;
    }
  }
  if (to.position.y <= from.position.y) return {};  // level or falling: whatever is under it
  // Nothing under it at all (past the map's edge, a level without fixed ground): no say.
  const auto ground = fixed_hit(mover, body_to, -up, kGroundProbe);
  const float above = ground ? to.position.y - ground->point.y : 0;
  if (above <= most_above_ground) return {};
  std::snprintf(text, sizeof text, "rose to %.1f m above the ground", above);
  return text;
}

void GroundedMovement::describe(engine::ClassBuilder<GroundedMovement>& c) {
  c.field("most_above_ground", &GroundedMovement::most_above_ground).field("body_height", &GroundedMovement::body_height);
}

}  // namespace game
