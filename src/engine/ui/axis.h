// One axis of a 2-vector by number (0 horizontal, 1 vertical): sliders, scroll bars and
// scroll views run the same code along either direction.
#pragma once

#include "engine/math/vec.h"

namespace engine::ui_axis {

inline float component(Vec2 v, int axis) { return axis == 0 ? v.x : v.y; }
inline float& axis_ref(Vec2& v, int axis) { return axis == 0 ? v.x : v.y; }
inline void set_component(Vec2& v, int axis, float f) { axis_ref(v, axis) = f; }

}  // namespace engine::ui_axis
