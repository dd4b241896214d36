/*
 * Derives a canvas's scale from the window size and passes the resulting rectangle to the object's
 * RectTransform when a root canvas is created. The scale is computed afresh on each call, and
 * canvas_size() divides the window by it. Enabling and disabling add the canvas to the UiSystem
 * and remove it again.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
// The engine's window in pixels, at least one each way.
Vec2 window_pixels(Engine& engine) {
  const Screen& screen = Screen::of(engine);
  // The minimum of 1 keeps the ratios in current_scale() above zero, so their logarithms stay
  // finite.
  return {float(std::max(1, screen.width())), float(std::max(1, screen.height()))};
}
}  // namespace

float Canvas::current_scale() const {
  const Vec2 window = window_pixels(engine());
  const float w = window.x, h = window.y;
  float s = 1;
  if (scale_mode == ScaleMode::ConstantPixelSize) {
    s = scale_factor;
  } else if (reference_resolution.x > 0 && reference_resolution.y > 0) {
    // Blending logarithms gives a weighted geometric mean. A 2560 x 720 window against 1280 x 720
    // has logs 1 and 0; a match of 0.5 gives 2^0.5, about 1.41, where a plain average would give
    // 1.5.
    const float log_w = std::log2(w / reference_resolution.x);
    const float log_h = std::log2(h / reference_resolution.y);
    s = std::exp2(log_w + (log_h - log_w) * clamp01(match_width_or_height));
  }
  // Callers divide by this, so a zero, negative, tiny or non-finite scale falls back to 1.
  return std::isfinite(s) && s > 1e-4f ? s : 1.0f;
}

Vec2 Canvas::canvas_size() const {
  const float s = current_scale();
  const Vec2 window = window_pixels(engine());
  return {window.x / s, window.y / s};
}

bool Canvas::is_root() const {
  // The walk starts at the parent, so the object's own canvas does not count, and it goes all the
  // way up: a canvas several levels above also makes this one nested.
  for (const GameObject* o = game_object().parent(); o; o = o->parent())
    if (o->get_component<Canvas>()) return false;
  return true;
}

void Canvas::on_create() {
  RectTransform& rt = RectTransform::ensure(game_object());
  if (is_root()) {
    const float s = current_scale();
    const Vec2 window = window_pixels(engine());
    // Only a root takes its rectangle from the window, centred on it; a nested canvas is left with
    // the rectangle it has.
    rt.drive_from_canvas(canvas_size(), {window.x * 0.5f, window.y * 0.5f}, s);
  }
}

void Canvas::on_enable() {
  if (auto* ui = UiSystem::find(engine())) ui->add_canvas(*this);
}

void Canvas::on_disable() {
  if (auto* ui = UiSystem::find(engine())) ui->remove_canvas(*this);
}

void Canvas::describe(ClassBuilder<Canvas>& c) {
  // The scale_mode choices stand in the order of the ScaleMode enumerators, and must keep to it.
  c.field("sort_order", &Canvas::sort_order)
      .field("scale_mode", &Canvas::scale_mode)
      .choices({"constant pixel size", "scale with screen size"})
      .field("reference_resolution", &Canvas::reference_resolution)
      .field("match_width_or_height", &Canvas::match_width_or_height)
      .field("scale_factor", &Canvas::scale_factor)
      .field("click_sound", &Canvas::click_sound)
      .field("click_volume", &Canvas::click_volume)
      .field("click_source", &Canvas::click_source);
}

void CanvasGroup::describe(ClassBuilder<CanvasGroup>& c) {
  c.field("alpha", &CanvasGroup::alpha)
      .field("interactable", &CanvasGroup::interactable)
      .field("blocks_raycasts", &CanvasGroup::blocks_raycasts)
      .field("ignore_parent_groups", &CanvasGroup::ignore_parent_groups);
}

void RectMask::describe(ClassBuilder<RectMask>& c) { c.field("padding", &RectMask::padding); }

}  // namespace engine
