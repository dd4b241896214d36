/*
 * Keeps a number within a range and shows it through the anchors of a fill and a handle. Setters
 * and dragging end in set(), which clamps, stores, redraws and only then notifies, so handlers
 * meet the new value already shown. Loading takes another path: values are stored raw while the
 * slider is not live, and on_enable() clamps and draws them.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/axis.h"
#include "engine/ui/rect_transform.h"

namespace engine {

namespace {
using ui_axis::component;
using ui_axis::set_component;
}  // namespace

int Slider::axis() const { return ui_axis::axis_of(direction); }

bool Slider::reversed() const { return ui_axis::is_reversed(direction); }

float Slider::clamp_value(float v) const {
  if (!std::isfinite(v)) v = min_;
  // The range may run backwards, and std::clamp needs its lower bound first.
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  // Round half to even, as the game's rounding does.
  if (whole_) v = std::nearbyint(v);
  return v;
}

void Slider::set(float v, bool notify) {
  const float clamped = clamp_value(v);
  if (clamped == value_) return;
  value_ = clamped;
  update_visuals();
  if (notify) on_value_changed.invoke(*this, "on_value_changed", value_);
}

void Slider::set_min_value(float v) {
  if (!std::isfinite(v) || v == min_) return;
  min_ = v;
  // Redrawn even if the value stays: with value 5 and maximum 10, raising the minimum from 0 to 4
  // moves the handle from 0.5 to about 0.17, yet set() returns early.
  update_visuals();
  set(value_, true);  // last: its calls may end this slider
}

void Slider::set_max_value(float v) {
  if (!std::isfinite(v) || v == max_) return;
  max_ = v;
  update_visuals();
  set(value_, true);
}

void Slider::set_whole_numbers(bool on) {
  if (on == whole_) return;
  whole_ = on;
  update_visuals();
  set(value_, true);
}

float Slider::normalized_value() const {
  // An empty range would divide by zero. A backward one works: from 10 to 0, value 7.5 gives 0.25.
  if (std::fabs(max_ - min_) < 1e-12f) return 0;
  return clamp01((value_ - min_) / (max_ - min_));
}

// In a range of 10 to 20, 0.25 gives 12.5, stored as 12 with whole numbers.
void Slider::set_normalized_value(float t) { set_value(min_ + (max_ - min_) * clamp01(t)); }

void Slider::update_visuals() {
  const int a = axis();
  const float t = normalized_value();
  if (RectTransform* fill = fill_rect.get()) {
    Vec2 amin{0, 0}, amax{1, 1};
    if (reversed()) set_component(amin, a, 1 - t);
    else set_component(amax, a, t);
    fill->set_anchors(amin, amax);
  }
  if (RectTransform* handle = handle_rect.get()) {
    Vec2 amin{0, 0}, amax{1, 1};
    const float at = reversed() ? 1 - t : t;
    set_component(amin, a, at);
    set_component(amax, a, at);
    handle->set_anchors(amin, amax);
  }
}

// Dragging is measured in the parent of the handle, or else of the fill, because their anchors are
// fractions of that parent.
RectTransform* Slider::click_rect() const {
  if (RectTransform* h = handle_rect.get())
    if (RectTransform* p = h->parent_rect()) return p;
  if (RectTransform* f = fill_rect.get())
    if (RectTransform* p = f->parent_rect()) return p;
  return &rect();
}

void Slider::on_pointer_down(const PointerEvent& e) {
  Selectable::on_pointer_down(e);
  if (!is_active_and_enabled() || !is_interactable()) return;
  drag_offset_ = 0;
  // Grabbing the handle keeps the point grabbed under the pointer; anywhere else the
  // value jumps there.
  if (RectTransform* h = handle_rect.get(); h && h->screen_rect().contains(e.position)) {
    RectTransform* container = click_rect();
    // With the handle's centre at 40 and the grab at 43 the offset is 3, so a later pointer at 63
    // counts as 60.
    drag_offset_ = component(container->screen_to_local(e.position) - container->screen_to_local(h->screen_rect().center()), axis());
    return;
  }
  update_drag(e.position);
}

void Slider::on_drag(const PointerEvent& e) {
  if (!is_active_and_enabled() || !is_interactable()) return;
  update_drag(e.position);
}

void Slider::update_drag(Vec2 screen_point) {
  RectTransform* container = click_rect();
  const float along = component(container->screen_to_local(screen_point), axis()) - drag_offset_;
  if (auto t = ui_axis::dragged_value(container->rect(), direction, along, 0)) set_normalized_value(*t);
}

void Slider::on_enable() {
  Selectable::on_enable();
  // By now the whole range is known; assigning directly corrects the value without notifying.
  value_ = clamp_value(value_);
  update_visuals();
}

// Clamping during loading would spoil values that arrive before their range: 50 would be cut to
// the default maximum of 1 before a maximum of 100 is set.
void Slider::set_stored_value(float v) {
  if (live()) set_value(v);
  else value_ = v;
}
void Slider::set_stored_min(float v) {
  if (live()) set_min_value(v);
  else min_ = v;
}
void Slider::set_stored_max(float v) {
  if (live()) set_max_value(v);
  else max_ = v;
}
void Slider::set_stored_whole(bool on) {
  if (live()) set_whole_numbers(on);
  else whole_ = on;
}

void Slider::describe(ClassBuilder<Slider>& c) {
  c.field("fill_rect", &Slider::fill_rect)
      .field("handle_rect", &Slider::handle_rect)
      .field("direction", &Slider::direction)
      .choices({"left to right", "right to left", "bottom to top", "top to bottom"})
      .property("min_value", &Slider::min_value, &Slider::set_stored_min)
      .property("max_value", &Slider::max_value, &Slider::set_stored_max)
      .property("whole_numbers", &Slider::whole_numbers, &Slider::set_stored_whole)
      .property("value", &Slider::stored_value, &Slider::set_stored_value)
      .property("on_value_changed", &Slider::calls, &Slider::set_calls)
      .op("set_value", &Slider::set_value);
}

}  // namespace engine
