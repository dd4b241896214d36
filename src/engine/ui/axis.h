// One axis of a 2-vector by number (0 horizontal, 1 vertical): sliders, scroll bars and
// scroll views run the same code along either direction, and drag their handles alike.
#pragma once

#include <optional>

#include "engine/math/rect.h"
#include "engine/math/vec.h"

namespace engine {

// The way a slider's or scroll bar's value grows.
enum class SlideDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

}  // namespace engine

namespace engine::ui_axis {

inline float component(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
inline float& axis_ref(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
inline void set_component(Vec2& v, int axis, float f) { axis_ref(v, axis) = f; }

inline int axis_of(SlideDirection d) {
  return d == SlideDirection::LeftToRight || d == SlideDirection::RightToLeft ? 0 : 1;
}
// Whether the value grows towards the axis's start (right to left, top to bottom).
inline bool is_reversed(SlideDirection d) {
  return d == SlideDirection::RightToLeft || d == SlideDirection::TopToBottom;
}

// The value, 0..1 in the direction's sense, of a handle dragged to be centred at `along`
// (the track's local coordinate on its axis): a handle `handle_share` of the track long
// travels the rest of it. None when the track leaves it no travel.
inline std::optional<float> dragged_value(const Rect& track, SlideDirection d, float along, float handle_share) {
  const int axis = axis_of(d);
  const float length = component(track.size(), axis);
  const float travel = length * (1 - handle_share);
  if (!(travel > 0)) return std::nullopt;
  const float start = component(track.position(), axis) + length * handle_share * 0.5f;
  const float t = clamp01((along - start) / travel);
  return is_reversed(d) ? 1 - t : t;
}

}  // namespace engine::ui_axis
