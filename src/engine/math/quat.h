// Rotations as unit quaternions, with Euler angles in degrees read back in [0, 360).
// Euler angles (x pitch, y yaw, z roll) apply z first, then x, then y.
#pragma once

#include "engine/math/vec.h"

namespace engine {

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;

  constexpr Quat() = default;
  constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  static constexpr Quat identity() { return {0, 0, 0, 1}; }

  static Quat euler(float pitch, float yaw, float roll);
  static Quat euler(Vec3 degrees) { return euler(degrees.x, degrees.y, degrees.z); }
  static Quat angle_axis(float degrees, Vec3 axis);
  // The rotation whose forward (+Z) is `forward` and whose up lies in the plane of `up`.
  static Quat look_rotation(Vec3 forward, Vec3 up = Vec3::up());
  static Quat from_to(Vec3 from, Vec3 to);
  static Quat slerp(Quat a, Quat b, float t);  // t clamped to [0, 1]
  static Quat slerp_unclamped(Quat a, Quat b, float t);
  static Quat lerp(Quat a, Quat b, float t);
  // Angle in degrees between two rotations, 0 to 180.
  static float angle(Quat a, Quat b);
  // Turns `from` toward `to` by at most `max_degrees`, never past it.
  static Quat rotate_towards(Quat from, Quat to, float max_degrees);
  static constexpr float dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

  // Euler angles in degrees, each in [0, 360).
  Vec3 euler_angles() const;
  Quat normalized() const;
  constexpr Quat inverse() const { return {-x, -y, -z, w}; }
  bool is_finite() const;

  constexpr Quat operator*(Quat b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y + y * b.w + z * b.x - x * b.z,
            w * b.z + z * b.w + x * b.y - y * b.x, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  Vec3 operator*(Vec3 v) const;
  // Two rotations are equal when they turn every vector the same way (q and -q alike).
  bool operator==(Quat o) const { return dot(*this, o) > 1.0f - 1e-6f; }
  bool exactly(Quat o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

}  // namespace engine
