// Bullet's headers for the physics module's own sources (never included by a public
// header), with conversions between our value types and Bullet's.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#pragma GCC diagnostic pop

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine::physics_internal {

// btVector3 carries a fourth component that Vec3 has no place for; only x, y and z cross over in
// either direction.
inline btVector3 to_bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 to_vec(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }
// Both quaternion types take x, y, z, w in that order, so w stays last.
inline btQuaternion to_bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat to_quat(const btQuaternion& q) { return Quat(q.x(), q.y(), q.z(), q.w()); }
// btTransform takes the rotation first, the reverse of this function's parameters; scale has no
// place in it.
inline btTransform to_bt(Vec3 position, Quat rotation) { return btTransform(to_bt(rotation), to_bt(position)); }

inline bool finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
inline bool finite(const btTransform& t) {
  // The transform holds its rotation as a 3x3 matrix, so the quaternion is worked out once here
  // and its four parts tested.
  const btQuaternion q = t.getRotation();
  return finite(t.getOrigin()) && std::isfinite(q.x()) && std::isfinite(q.y()) && std::isfinite(q.z()) &&
         std::isfinite(q.w());
}

}  // namespace engine::physics_internal
