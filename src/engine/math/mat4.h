// 4x4 matrices (column-major, column vectors) for transforms and the renderer.
#pragma once

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // m[col * 4 + row]

  static Mat4 identity() { return {}; }
  static Mat4 trs(Vec3 t, Quat r, Vec3 s);
  static Mat4 translation(Vec3 t);
  static Mat4 scale(Vec3 s);
  static Mat4 rotation(Quat q);
  // Left-handed view and projection; the projection maps depth to OpenGL's [-1, 1].
  static Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up);
  static Mat4 perspective(float fov_y_degrees, float aspect, float near_clip, float far_clip);
  static Mat4 orthographic(float left, float right, float bottom, float top, float near_clip, float far_clip);

  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  Mat4 operator*(const Mat4& o) const;
  Vec4 operator*(Vec4 v) const;
  Vec3 transform_point(Vec3 p) const;
  Vec3 transform_direction(Vec3 d) const;
  Mat4 inverse() const;  // general inverse; identity when singular
  Mat4 transposed() const;
};

}  // namespace engine
