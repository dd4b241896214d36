// Ray casts: the nearest collider along a ray, by layer mask, optionally skipping
// trigger volumes, never a volume that contains the ray's origin.
#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"

namespace engine::physics_internal {

namespace {

// Bullet calls needsCollision for each object whose bounds the ray may cross, then addSingleResult
// for each hit found. Every rejection there returns the current closest fraction unchanged, so a
// refused collider neither ends the search nor hides what lies behind it.
class NearestHit final : public btCollisionWorld::RayResultCallback {
 public:
  NearestHit(Vec3 origin, int layer_mask, bool hit_triggers)
      : origin_(origin), layer_mask_(layer_mask), hit_triggers_(hit_triggers) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (const ColliderLink* c = PhysicsWorld::collider_of(o))
      return (hit_triggers_ || !c->trigger) && (layer_mask_ & layer_bit(c->layer)) != 0;
    // A body's solid colliders can sit on different layers, so the mask is not tested here but in
    // addSingleResult, once the collider that was hit is known.
    if (const BodyLink* b = PhysicsWorld::body_of(o)) return b->has_solids;
    return false;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
    const btCollisionObject* o = r.m_collisionObject;
    // For a compound shape Bullet puts the child's index in m_triangleIndex; a simple convex shape
    // brings no shape info, hence -1.
    const int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    Collider* c = PhysicsWorld::collider_at(o, child);
    if (!c || r.m_hitFraction >= m_closestHitFraction) return m_closestHitFraction;
    if ((layer_mask_ & layer_bit(c->game_object().layer())) == 0) return m_closestHitFraction;
    if (c->contains(origin_)) return m_closestHitFraction;  // a ray never hits what it starts in
    m_closestHitFraction = r.m_hitFraction;
    m_collisionObject = o;
    collider = c;
    normal = normal_in_world ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    return r.m_hitFraction;
  }

  Collider* collider = nullptr;
  btVector3 normal{0, 1, 0};

 private:
  Vec3 origin_;
  int layer_mask_;
  bool hit_triggers_;
};

// How far along the ray the world's bounds reach (rays without a length stop there,
// which keeps the hit point precise); 0 when the ray misses them.
float reach_of_bounds(const btVector3& lo, const btVector3& hi, Vec3 origin, Vec3 dir) {
  // Clips the ray against one pair of planes per axis and keeps the range common to all. With x
  // bounds -1 to 9, widened to -2 and 10, a ray from x = 0 along +x gets t0 = -2 and t1 = 10, so
  // t_near stays 0 and t_far becomes 10.
  float t_near = 0, t_far = kInfiniteDistance;
  for (int axis = 0; axis < 3; ++axis) {
    const float o = origin[axis], d = dir[axis];
    const float a = lo[axis] - 1.0f, b = hi[axis] + 1.0f;
    // A ray parallel to these planes never crosses them, and dividing by d would blow up: it
    // misses if it starts outside them, otherwise this axis sets no limit.
    if (std::fabs(d) < 1e-12f) {
      if (o < a || o > b) return 0;
      continue;
    }
    float t0 = (a - o) / d, t1 = (b - o) / d;
    if (t0 > t1) std::swap(t0, t1);
    t_near = std::max(t_near, t0);
    t_far = std::min(t_far, t1);
    if (t_near > t_far) return 0;
  }
  return std::isfinite(t_far) ? t_far : 0;
}

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                                QueryTriggers triggers) {
  if (!origin.is_finite() || !direction.is_finite() || std::isnan(max_distance)) {
    log_error("Ray cast from " + to_string(origin) + " along " + to_string(direction) +
              ": origin, direction and length must be numbers; no hit");
    return std::nullopt;
  }
  const float length = direction.length();
  if (length < 1e-6f) {
    log_error("Ray cast from " + to_string(origin) + ": the direction is zero; no hit");
    return std::nullopt;
  }
  if (max_distance <= 0) return std::nullopt;
  const Vec3 dir = direction / length;
  // Must come before the ray test, so that bodies moved by code since the last step are hit where
  // they now stand.
  sync_bodies();
  if (aabbs_stale_) {
    world_->updateAabbs();
    aabbs_stale_ = false;
  }
  btVector3 lo, hi;
  broadphase_->getBroadphaseAabb(lo, hi);
  const float reach = std::min(max_distance, reach_of_bounds(lo, hi, origin, dir));
  // Written as a negated test so that a NaN reach also ends here.
  if (!(reach > 0)) return std::nullopt;
  const btVector3 from = to_bt(origin), to = to_bt(origin + dir * reach);
  NearestHit nearest(origin, layer_mask, triggers == QueryTriggers::Collide);
  nearest.m_flags = btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  world_->rayTest(from, to, nearest);
  if (!nearest.collider) return std::nullopt;
  RaycastHit hit;
  // The fraction is of the shortened ray, not of max_distance: with max_distance 100 and a reach
  // of 10, a fraction of 0.25 means a distance of 2.5.
  hit.distance = nearest.m_closestHitFraction * reach;
  hit.point = origin + dir * hit.distance;
  Vec3 normal = to_vec(nearest.normal).normalized();
  if (Vec3::dot(normal, dir) > 0) normal = -normal;  // the side the ray came from
  hit.normal = normal;
  hit.collider = nearest.collider;
  hit.rigidbody = nearest.collider->attached_rigidbody();
  hit.game_object = &nearest.collider->game_object();
  return hit;
}

}  // namespace engine::physics_internal
