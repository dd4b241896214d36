// Turning seconds and slider values into whole numbers the way the game does, and
// counting with them where the counts come from stored files or scripts: saturating at
// the ends of the 32-bit range instead of overflowing.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace engine {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -0.5 -> 0).
// Values outside the 32-bit range saturate; NaN gives 0.
inline std::int32_t round_half_even(double v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(v);  // default rounding mode is to-nearest-even
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

// Truncation toward zero (2.9 -> 2, -2.9 -> -2), saturating like round_half_even.
inline std::int32_t truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (t <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(t);
}

// a + b, a - b and a * b, held at the ends of the 32-bit range.
inline std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}
inline std::int32_t saturating_sub(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}
inline std::int32_t saturating_mul(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) == (b < 0) ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

}  // namespace engine
