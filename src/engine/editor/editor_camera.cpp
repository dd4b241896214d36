/*
 * Holds a view as pivot, yaw, pitch and distance, and derives the camera's position from them on
 * demand. The movement methods change only those four values; `apply` then writes the resulting
 * pose to a transform.
 */
#include "engine/editor/editor_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"

namespace engine {

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
}

Vec3 EditorCamera::forward() const { return rotation() * Vec3::forward(); }

Vec3 EditorCamera::position() const { return pivot - forward() * distance; }

void EditorCamera::look(float yaw_degrees, float pitch_degrees) {
  // The second `fmod` brings negatives into range: -30 becomes 330.
  yaw = std::fmod(std::fmod(yaw_degrees, 360.0f) + 360.0f, 360.0f);
  pitch = std::clamp(pitch_degrees, kMinPitch, kMaxPitch);
}

void EditorCamera::orbit(float yaw_degrees, float pitch_degrees) { look(yaw + yaw_degrees, pitch + pitch_degrees); }

void EditorCamera::pan(Vec2 pixels, float view_height, float field_of_view) {
  if (view_height <= 0) return;
  // Metres visible at the pivot's distance, per pixel: 80 m, 90 degrees and 800 pixels give 0.2.
  const float metres_per_pixel = 2 * distance * std::tan(field_of_view * 0.5f * kDegToRad) / view_height;
  const Quat r = rotation();
  pivot = pivot - r * Vec3::right() * (pixels.x * metres_per_pixel) + r * Vec3::up() * (pixels.y * metres_per_pixel);
}

void EditorCamera::zoom(float steps) {
  distance = std::clamp(distance * std::pow(0.85f, steps), kMinDistance, kMaxDistance);
}

void EditorCamera::fly(Vec3 move, float seconds) {
  const float heading = yaw * kDegToRad;
  // Pitch is left out, so flying ahead keeps the pivot's height.
  const Vec3 ahead(std::sin(heading), 0, std::cos(heading));
  const Vec3 right(std::cos(heading), 0, -std::sin(heading));
  // At 80 m this is 64 m/s; below 12.5 m the floor of 10 holds.
  const float speed = std::max(10.0f, distance * 0.8f);
  pivot = pivot + (right * move.x + Vec3::up() * move.y + ahead * move.z) * (speed * seconds);
}

void EditorCamera::focus(Vec3 target, float radius) {
  pivot = target;
  // A radius of 10 gives 36 m.
  distance = std::clamp(std::max(radius, 1.0f) * 3.0f + 6.0f, kMinDistance, kMaxDistance);
}

void EditorCamera::frame(Vec3 target, float distance_from) {
  pivot = target;
  distance = std::clamp(distance_from, kMinDistance, kMaxDistance);
}

void EditorCamera::apply(Transform& t) const { t.set_pose(position(), rotation()); }

}  // namespace engine
