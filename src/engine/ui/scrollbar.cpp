/*
 * Turns a value and a size into the anchors of a handle, and pointer input back into a value.
 * Changes of value pass through set, which snaps, redraws and then optionally notifies; on_enable
 * and set_stored_value write the field themselves. A press decides between gripping the handle and
 * paging, and on_drag acts only after a grip.
 */
#include "engine/ui/scrollbar.h"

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

int Scrollbar::axis() const { return ui_axis::axis_of(direction); }

bool Scrollbar::reversed() const { return ui_axis::is_reversed(direction); }

// With 5 steps there are 4 intervals, so 0.3 becomes round(1.2) / 4 = 0.25. Zero or one step
// leaves the value continuous, and a value that is not finite becomes 0.
float Scrollbar::snapped(float v) const {
  if (!std::isfinite(v)) v = 0;
  v = clamp01(v);
  if (steps_ > 1) v = std::nearbyint(v * float(steps_ - 1)) / float(steps_ - 1);
  return v;
}

void Scrollbar::set(float v, bool notify) {
  const float s = snapped(v);
  // Compares after snapping, so a drag within one step raises no event.
  if (s == value_) return;
  value_ = s;
  update_visuals();
  if (notify) on_value_changed.invoke(*this, "on_value_changed", value_);
}

void Scrollbar::set_size(float s) {
  if (!std::isfinite(s)) return;
  s = clamp01(s);
  if (s == size_) return;
  size_ = s;
  update_visuals();
}

void Scrollbar::set_number_of_steps(int n) {
  steps_ = std::max(0, n);
  update_visuals();
  set(value_, live());
}

// The handle's anchors are fractions of its parent, so that parent is the track to measure in.
RectTransform* Scrollbar::container() const {
  if (RectTransform* h = handle_rect.get())
    if (RectTransform* p = h->parent_rect()) return p;
  return &rect();
}

void Scrollbar::update_visuals() {
  RectTransform* handle = handle_rect.get();
  if (!handle) return;
  const int a = axis();
  Vec2 amin{0, 0}, amax{1, 1};
  // The handle can travel only the part it does not fill. A value of 0.25 with size 0.2 gives a
  // movement of 0.2 and anchors 0.2..0.4, or 0.6..0.8 when reversed.
  const float movement = clamp01(value_) * (1 - size_);
  if (reversed()) {
    set_component(amin, a, 1 - movement - size_);
    set_component(amax, a, 1 - movement);
  } else {
    set_component(amin, a, movement);
    set_component(amax, a, movement + size_);
  }
  handle->set_anchors(amin, amax);
}

void Scrollbar::on_pointer_down(const PointerEvent& e) {
  Selectable::on_pointer_down(e);
  dragging_handle_ = false;
  if (!is_active_and_enabled() || !is_interactable()) return;
  RectTransform* handle = handle_rect.get();
  if (!handle) return;
  RectTransform* track = container();
  if (handle->screen_rect().contains(e.position)) {
    dragging_handle_ = true;
    // Remembers where the handle was gripped, so that it does not jump to centre itself on the
    // pointer.
    drag_offset_ = track->screen_to_local(e.position) - track->screen_to_local(handle->screen_rect().center());
    return;
  }
  // Pressing the track pages towards the pointer.
  const float pointer = component(track->screen_to_local(e.position), axis());
  const float centre = component(track->screen_to_local(handle->screen_rect().center()), axis());
  // A page is one handle length, so 0.5 with size 0.2 goes to 0.7; a handle without size still
  // pages by 0.1.
  const float page = size_ > 0 ? size_ : 0.1f;
  const bool towards_end = (pointer > centre) != reversed();
  set_value(value_ + (towards_end ? page : -page));
}

void Scrollbar::on_drag(const PointerEvent& e) {
  if (!dragging_handle_ || !is_active_and_enabled() || !is_interactable()) return;
  RectTransform* track = container();
  const float along = component(track->screen_to_local(e.position) - drag_offset_, axis());
  if (auto t = ui_axis::dragged_value(track->rect(), direction, along, size_)) set_value(*t);
}

void Scrollbar::on_enable() {
  Selectable::on_enable();
  // The value may have been stored unsnapped by set_stored_value; it is corrected here without an
  // event.
  value_ = snapped(value_);
  update_visuals();
}

void Scrollbar::set_stored_value(float v) {
  if (live()) set_value(v);
  else value_ = v;
}

void Scrollbar::describe(ClassBuilder<Scrollbar>& c) {
  c.field("handle_rect", &Scrollbar::handle_rect)
      .field("direction", &Scrollbar::direction)
      .choices({"left to right", "right to left", "bottom to top", "top to bottom"})
      .property("size", &Scrollbar::size, &Scrollbar::set_size)
      .property("number_of_steps", &Scrollbar::number_of_steps, &Scrollbar::set_number_of_steps)
      .property("value", &Scrollbar::value, &Scrollbar::set_stored_value)
      .property("on_value_changed", &Scrollbar::calls, &Scrollbar::set_calls)
      .op("set_value", &Scrollbar::set_value);
}

}  // namespace engine
