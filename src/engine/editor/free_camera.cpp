/*
 * Holds the arithmetic of a free camera kept as position, yaw and pitch; nothing reaches a
 * Transform until apply.
 */
#include "engine/editor/free_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"

namespace engine {

void FreeCamera::look(float yaw_degrees, float pitch_degrees) {
  // Adding 360 before fmod keeps a small left turn positive: 0 - 10 gives 350, not -10.
  yaw = std::fmod(yaw + yaw_degrees + 360.0f, 360.0f);
  pitch = std::clamp(pitch + pitch_degrees, -89.0f, 89.0f);
}

void FreeCamera::fly(Vec3 move, float seconds) {
  const Quat r = rotation();
  // Height moves along the world's up whatever the pitch, while x and z follow the view.
  position = position + (r * Vec3::right() * move.x + Vec3::up() * move.y + r * Vec3::forward() * move.z) * (speed * seconds);
}

void FreeCamera::frame(Vec3 target, float distance) {
  position = target - rotation() * Vec3::forward() * distance;
}

void FreeCamera::apply(Transform& t) const { t.set_pose(position, rotation()); }

}  // namespace engine
