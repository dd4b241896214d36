// Vector value types in the game's left-handed frame (+X right, +Y up, +Z forward).
#pragma once

#include <cmath>
#include <string>

namespace engine {

// Multiply by kDeg2Rad before calling std::sin and the like, and by kRad2Deg on what std::atan2
// returns; the engine's public angles are in degrees.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kDeg2Rad = kPi / 180.0f;
constexpr float kRad2Deg = 180.0f / kPi;

struct Vec2 {
  float x = 0, y = 0;

  constexpr Vec2() = default;
  constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}

  constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
  constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
  constexpr Vec2 operator-() const { return {-x, -y}; }
  constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
  // The divisor is not checked: a zero gives infinite or NaN components rather than an error.
  constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
  constexpr Vec2& operator+=(Vec2 o) { x += o.x; y += o.y; return *this; }
  constexpr Vec2& operator-=(Vec2 o) { x -= o.x; y -= o.y; return *this; }
  constexpr Vec2& operator*=(float s) { x *= s; y *= s; return *this; }
  // Compares the components exactly, unlike Vec3, whose == has a tolerance. Two results that
  // differ in the last bit are unequal here.
  constexpr bool operator==(const Vec2&) const = default;

  float length() const { return std::sqrt(x * x + y * y); }
  constexpr float sqr_length() const { return x * x + y * y; }
  static constexpr float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
  static constexpr Vec2 scale(Vec2 a, Vec2 b) { return {a.x * b.x, a.y * b.y}; }
  // `t` is not clamped, so this extrapolates: from (0, 0) to (10, 0) with t = 1.5 gives (15, 0).
  // Vec3::lerp and the scalar lerp stop at the ends.
  static constexpr Vec2 lerp(Vec2 a, Vec2 b, float t) { return a + (b - a) * t; }
};
constexpr Vec2 operator*(float s, Vec2 v) { return v * s; }

struct Vec3 {
  // The navigation code passes &v.x to Detour as a pointer to three floats, so x, y and z must
  // stay adjacent floats in this order.
  float x = 0, y = 0, z = 0;

  constexpr Vec3() = default;
  constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  static constexpr Vec3 zero() { return {0, 0, 0}; }
  static constexpr Vec3 one() { return {1, 1, 1}; }
  static constexpr Vec3 up() { return {0, 1, 0}; }
  static constexpr Vec3 down() { return {0, -1, 0}; }
  static constexpr Vec3 right() { return {1, 0, 0}; }
  static constexpr Vec3 left() { return {-1, 0, 0}; }
  static constexpr Vec3 forward() { return {0, 0, 1}; }
  static constexpr Vec3 back() { return {0, 0, -1}; }

  constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vec3 operator-() const { return {-x, -y, -z}; }
  constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
  constexpr Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  constexpr Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  constexpr Vec3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
  constexpr Vec3& operator/=(float s) { x /= s; y /= s; z /= s; return *this; }
  // There is no range check: 0 is x, 1 is y, and any other index, even -1 or 3, reads z.
  constexpr float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  // The game's equality: the squared length of the difference is below 1e-10.
  constexpr bool operator==(Vec3 o) const { return (*this - o).sqr_length() < 1e-10f; }
  // A NaN component makes the vector unequal even to itself, because the comparison in == is then
  // false. The tolerance also means that a == b and b == c do not imply a == c.
  constexpr bool operator!=(Vec3 o) const { return !(*this == o); }
  // Bitwise-exact comparison, for the rare place that needs it.
  constexpr bool exactly(Vec3 o) const { return x == o.x && y == o.y && z == o.z; }

  float length() const { return std::sqrt(x * x + y * y + z * z); }
  constexpr float sqr_length() const { return x * x + y * y + z * z; }
  // (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8). A length of 1e-5 or less gives zero instead
  // of a huge or NaN direction, so callers must be ready for a result that is not of unit length.
  Vec3 normalized() const {
    const float len = length();
    return len > 1e-5f ? *this / len : zero();
  }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

  static constexpr float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  // Order matters, since swapping the arguments flips the sign: cross(right, up) is (0, 0, 1),
  // which is forward.
  static constexpr Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static constexpr Vec3 scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static float distance(Vec3 a, Vec3 b) { return (a - b).length(); }
  static constexpr Vec3 lerp(Vec3 a, Vec3 b, float t) {
    // Keeps the result between `a` and `b`: t = 1.5 gives the same point as t = 1.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return a + (b - a) * t;
  }
  // Unsigned angle in degrees between two directions; 0 when either is (nearly) zero.
  static float angle(Vec3 from, Vec3 to);
  // Moves `current` toward `target` by at most `max_delta`, never past it.
  static Vec3 move_towards(Vec3 current, Vec3 target, float max_delta);
  static Vec3 project_on_plane(Vec3 v, Vec3 normal);
};
constexpr Vec3 operator*(float s, Vec3 v) { return v * s; }

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Scalar helpers with the engine's semantics.
float move_towards(float current, float target, float max_delta);
// The lower bound is tested first, and a NaN fails both tests and comes back unchanged.
constexpr float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
constexpr float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
// Repeats an angle into [0, 360).
float wrap_degrees(float degrees);

std::string to_string(Vec2 v);
std::string to_string(Vec3 v);
// Shortest decimal text that reads back as the same float ("0.1", "3", "1e-05").
std::string format_float(float v);
std::string format_double(double v);
// What std::to_chars(first, last, v) writes for a float (`single`) or a double: the fewest
// significant digits that read back as v, plainly or with an exponent, whichever is
// shorter. The two above use it where the standard library lacks floating-point to_chars.
std::string shortest_decimal(double v, bool single);

}  // namespace engine
