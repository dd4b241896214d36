// Colours as red, green, blue and alpha floats in [0, 1].
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// Plain value type whose constructors and operators leave the channels as they come, so sums and
// products can leave [0, 1] until to_rgba8 clamps them while packing. A default Color is opaque
// black, while clear() is black with alpha 0.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;

  constexpr Color() = default;
  constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  static constexpr Color red() { return {1, 0, 0, 1}; }
  static constexpr Color green() { return {0, 1, 0, 1}; }
  static constexpr Color blue() { return {0, 0, 1, 1}; }
  static constexpr Color yellow() { return {1, 0.92156863f, 0.015686275f, 1}; }
  // "#rrggbb" or "#rrggbbaa".
  static bool parse_hex(const std::string& text, Color& out);

  static constexpr Color lerp(Color a, Color b, float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
  }
  constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Scales alpha together with the colour channels: white * 0.5 is (0.5, 0.5, 0.5, 0.5). Chain
  // with_alpha when only the brightness should change.
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr bool operator==(const Color&) const = default;
  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  std::uint32_t to_rgba8() const;
};

std::string to_string(Color c);

}  // namespace engine
