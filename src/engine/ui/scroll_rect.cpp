/*
 * Moves a content rectangle inside a view and decides how far it may go. Both rectangles are
 * measured in the units of the content's parent, and calculate_offset turns a planned move into
 * the correction that closes any gap at the view's edges. The pointer handlers place the content
 * directly; on_late_frame then springs it back or lets it coast, samples the speed of a drag,
 * refreshes the scrollbars and reports the change. Scrollbars are listened to while the component
 * is enabled, and updating_bars_ keeps the view's own writes to them from returning as input.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/axis.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scrollbar.h"

namespace engine {

namespace {

using ui_axis::axis_ref;
using ui_axis::component;

// Damps a pull past the edge: the result grows ever more slowly and stays below view_size, with
// the sign of over. In a view of 200, a pull of 100 gives (1 - 1 / 1.275) * 200, about 43.
float rubber_delta(float over, float view_size) {
  if (view_size <= 0) return 0;
  return (1 - 1 / (std::fabs(over) * 0.55f / view_size + 1)) * view_size * (over < 0 ? -1.0f : 1.0f);
}

// Moves current towards target like a critically damped spring and keeps its speed in velocity
// between calls. The factor e approximates exp(-x): a smooth_time of 0.1 and a dt of 0.02 give x =
// 0.4 and e = 0.67, so from rest the first step covers about 6 of 100 units.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float dt) {
  smooth_time = std::max(0.0001f, smooth_time);
  const float omega = 2 / smooth_time;
  const float x = omega * dt;
  const float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  const float change = current - target;
  const float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // A step that would pass the target ends on it with no speed left, so the spring does not swing
  // to the other side.
  if ((target - current > 0) == (out > target)) {
    out = target;
    velocity = dt > 0 ? (out - target) / dt : 0;
  }
  return out;
}

}  // namespace

RectTransform* ScrollRect::view() const {
  if (RectTransform* v = viewport.get()) return v;
  return RectTransform::of(game_object());
}

// Everything is measured in the units of the content's parent, where its anchored
// position lives.
ScrollRect::Bounds ScrollRect::view_bounds() const {
  RectTransform* v = view();
  RectTransform* c = content.get();
  if (!v || !c) return {};
  RectTransform* frame = c->parent_rect() ? c->parent_rect() : v;
  // Goes through window pixels because the view need not be the content's parent. The corners are
  // sorted again since a negative scale would swap them.
  const Rect s = v->screen_rect();
  Vec2 a = frame->screen_to_local(s.position()), b = frame->screen_to_local({s.x_max(), s.y_max()});
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

ScrollRect::Bounds ScrollRect::content_bounds() const {
  RectTransform* c = content.get();
  if (!c) return {};
  RectTransform* frame = c->parent_rect() ? c->parent_rect() : view();
  if (!frame) return {};
  const Rect s = c->screen_rect();
  Vec2 a = frame->screen_to_local(s.position()), b = frame->screen_to_local({s.x_max(), s.y_max()});
  Bounds out{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
  // Content smaller than the view behaves as if it filled the view from its pivot side.
  const Bounds vb = view_bounds();
  for (int axis = 0; axis < 2; ++axis) {
    // The padding keeps the pivot at the same place. With a view of 0..200 and content at 100..200
    // whose pivot is 1, the excess is 100 and the centre moves from 150 to 100, which gives
    // 0..200: top-aligned content counts as being in place.
    const float excess = component(vb.size(), axis) - component(out.size(), axis);
    if (excess > 0) {
      const float pivot = component(c->pivot(), axis);
      const float centre = component(out.center(), axis) - excess * (pivot - 0.5f);
      const float half = component(vb.size(), axis) * 0.5f;
      axis_ref(out.min, axis) = centre - half;
      axis_ref(out.max, axis) = centre + half;
    }
  }
  return out;
}

// Returns what must be added to a move of delta so that the content still covers the view; zero
// means that the move fits or the axis is off. With the view at 0..200 and the content at 0..500,
// a delta of 30 opens a gap on the left and returns -30. Since content_bounds is never smaller
// than the view, closing one edge does not open the other.
Vec2 ScrollRect::calculate_offset(Vec2 delta) const {
  Vec2 offset;
  if (movement_type == MovementType::Unrestricted) return offset;
  const Bounds vb = view_bounds();
  Bounds cb = content_bounds();
  if (horizontal) {
    cb.min.x += delta.x;
    cb.max.x += delta.x;
    if (cb.min.x > vb.min.x) offset.x = vb.min.x - cb.min.x;
    else if (cb.max.x < vb.max.x) offset.x = vb.max.x - cb.max.x;
  }
  if (vertical) {
    cb.min.y += delta.y;
    cb.max.y += delta.y;
    if (cb.max.y < vb.max.y) offset.y = vb.max.y - cb.max.y;
    else if (cb.min.y > vb.min.y) offset.y = vb.min.y - cb.min.y;
  }
  return offset;
}

// An axis that is switched off keeps its present coordinate, whatever the caller computed for it.
void ScrollRect::set_content_position(Vec2 p) {
  RectTransform* c = content.get();
  if (!c) return;
  Vec2 current = c->anchored_position();
  if (!horizontal) p.x = current.x;
  if (!vertical) p.y = current.y;
  if (!(p == current)) c->set_anchored_position(p);
}

Vec2 ScrollRect::normalized_position() const {
  const Bounds vb = view_bounds(), cb = content_bounds();
  Vec2 out;
  for (int axis = 0; axis < 2; ++axis) {
    // The hidden length is what the content has beyond the view. With the view at 0..200 and the
    // content at -75..425 it is 300, and the position is 75 / 300 = 0.25. During an elastic pull
    // the result can leave 0..1.
    const float hidden = component(cb.size(), axis) - component(vb.size(), axis);
    if (hidden <= 0.001f) axis_ref(out, axis) = component(vb.min, axis) > component(cb.min, axis) + 0.001f ? 1.0f : 0.0f;
    else axis_ref(out, axis) = (component(vb.min, axis) - component(cb.min, axis)) / hidden;
  }
  return out;
}

// The inverse of normalized_position for one axis: a value of 0.25 with 300 hidden puts the
// content's lower edge 75 below the view's. The value is not clamped here. A real move also stops
// the coasting on both axes, which would otherwise carry the content away from the requested
// place.
void ScrollRect::set_axis(int axis, float value) {
  RectTransform* c = content.get();
  if (!c || !std::isfinite(value)) return;
  const Bounds vb = view_bounds(), cb = content_bounds();
  const float hidden = component(cb.size(), axis) - component(vb.size(), axis);
  const float target_min = component(vb.min, axis) - value * hidden;
  const float shift = target_min - component(cb.min, axis);
  if (std::fabs(shift) < 0.001f) return;
  Vec2 p = c->anchored_position();
  axis_ref(p, axis) += shift;
  c->set_anchored_position(p);
  velocity_ = {};
}

void ScrollRect::set_normalized_position(Vec2 p) {
  set_axis(0, p.x);
  set_axis(1, p.y);
}

void ScrollRect::on_begin_drag(const PointerEvent& e) {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!c || !v || !is_active_and_enabled()) return;
  RectTransform* frame = c->parent_rect() ? c->parent_rect() : v;
  dragging_ = true;
  // From where the press was, so that the content stays under the pointer.
  pointer_start_ = frame->screen_to_local(e.press_position);
  content_start_ = c->anchored_position();
  velocity_ = {};
}

void ScrollRect::on_drag(const PointerEvent& e) {
  RectTransform* c = content.get();
  RectTransform* v = view();
  if (!dragging_ || !c || !v) return;
  RectTransform* frame = c->parent_rect() ? c->parent_rect() : v;
  // Computed from the start of the drag, not from the last frame, so that damping applied earlier
  // does not add up. The bounds reflect the present position, hence the difference passed to
  // calculate_offset.
  Vec2 position = content_start_ + (frame->screen_to_local(e.position) - pointer_start_);
  const Vec2 offset = calculate_offset(position - c->anchored_position());
  position += offset;
  // The offset has just put the content back at the edge; an elastic view lets it out again by the
  // damped part of the pull.
  if (movement_type == MovementType::Elastic) {
    const Bounds vb = view_bounds();
    if (offset.x != 0) position.x -= rubber_delta(offset.x, vb.size().x);
    if (offset.y != 0) position.y -= rubber_delta(offset.y, vb.size().y);
  }
  set_content_position(position);
}

void ScrollRect::on_end_drag(const PointerEvent&) { dragging_ = false; }

void ScrollRect::on_scroll(const PointerEvent& e) {
  RectTransform* c = content.get();
  if (!c || !is_active_and_enabled()) return;
  Vec2 delta = e.scroll;
  // The y axis points up, so a positive wheel step lowers the content and shows what lies above.
  delta.y = -delta.y;
  // A view that scrolls along one axis takes the stronger of the two wheel directions for it, so
  // either wheel works.
  if (vertical && !horizontal) {
    if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
    delta.x = 0;
  }
  if (horizontal && !vertical) {
    // The wheel turned towards the player goes further along, as it does down a list: the
    // content moves left.
    if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = -delta.y;
    delta.y = 0;
  }
  Vec2 position = c->anchored_position() + delta * scroll_sensitivity;
  // The wheel never pulls past the ends: it stops there.
  if (movement_type != MovementType::Unrestricted) position += calculate_offset(position - c->anchored_position());
  set_content_position(position);
}

void ScrollRect::on_late_frame() {
  RectTransform* c = content.get();
  if (!c || !view()) return;
  const float dt = float(engine().clock().unscaled_frame_time());
  const Vec2 offset = calculate_offset({});
  // Runs when the content is out of place or still has speed; a view at rest writes nothing.
  if (!dragging_ && dt > 0 && (!(offset == Vec2{}) || !(velocity_ == Vec2{}))) {
    Vec2 position = c->anchored_position();
    for (int axis = 0; axis < 2; ++axis) {
      float& v = axis_ref(velocity_, axis);
      if (movement_type == MovementType::Elastic && component(offset, axis) != 0) {
        float p = component(position, axis);
        // The spring aims at the place where the gap is closed, with elasticity as its smoothing
        // time in seconds.
        axis_ref(position, axis) = smooth_damp(p, p + component(offset, axis), v, elasticity, dt);
        if (std::fabs(v) < 1) v = 0;
      } else if (inertia) {
        // The power makes the slowdown independent of the frame rate: at the default 0.135, a
        // speed of 1000 falls to 135 after one second. It would never reach zero by itself, so
        // speeds below 1 are cut off.
        v *= std::pow(deceleration_rate, dt);
        if (std::fabs(v) < 1) v = 0;
        axis_ref(position, axis) += v * dt;
      } else {
        v = 0;
      }
    }
    if (movement_type == MovementType::Clamped) position += calculate_offset(position - c->anchored_position());
    set_content_position(position);
  }
  if (dragging_ && inertia && dt > 0 && has_previous_) {
    // Blends the speed of this frame into the average, a sixth of it at 60 frames a second, so
    // that one uneven frame does not decide the throw at release.
    const Vec2 fresh = (c->anchored_position() - previous_position_) / dt;
    velocity_ = Vec2::lerp(velocity_, fresh, clamp01(dt * 10));
  }
  const Bounds vb = view_bounds(), cb = content_bounds();
  const Vec2 position = c->anchored_position();
  // A resized view or content counts as a change too, since it shifts the normalised position. The
  // first pass after enabling only sets the bars and the reference values, without an event.
  if (!has_previous_ || !(vb == previous_view_) || !(cb == previous_content_) || !(position == previous_position_)) {
    update_scrollbars(calculate_offset({}));
    const bool report = has_previous_;
    previous_view_ = vb;
    previous_content_ = cb;
    previous_position_ = position;
    has_previous_ = true;
    if (report) on_value_changed.invoke(*this, "on_value_changed", normalized_position());  // last: it may end this view
  }
}

void ScrollRect::update_scrollbars(Vec2 offset) {
  updating_bars_ = true;
  const Bounds vb = view_bounds(), cb = content_bounds();
  const Vec2 normalized = normalized_position();
  Scrollbar* bars[2] = {horizontal_bar_.get(), vertical_bar_.get()};
  for (int axis = 0; axis < 2; ++axis) {
    Scrollbar* bar = bars[axis];
    if (!bar) continue;
    const float content_size = component(cb.size(), axis);
    // The handle shows the visible share of the content and shrinks while it is pulled past an
    // end: 200 of 500 gives 0.4, and 50 past the end gives 0.3.
    bar->set_size(content_size > 0 ? clamp01((component(vb.size(), axis) - std::fabs(component(offset, axis))) / content_size) : 1);
    bar->set_value_without_notify(component(normalized, axis));
  }
  updating_bars_ = false;
}

void ScrollRect::listen(Scrollbar* bar, int axis) {
  if (!bar) return;
  // The listener holds a handle and checks it on each call, so it does not depend on this view
  // outliving the bar.
  Handle<ScrollRect> self(this);
  const int id = bar->on_value_changed.add_listener([self, axis](const float& v) {
    ScrollRect* s = self.get();
    if (s && !s->updating_bars_) s->set_axis(axis, v);
  });
  if (axis == 0) horizontal_listener_ = id, listened_horizontal_ = Handle<Scrollbar>(bar);
  else vertical_listener_ = id, listened_vertical_ = Handle<Scrollbar>(bar);
}

// Uses the remembered bars, because the setters replace horizontal_bar_ or vertical_bar_ before
// they call this.
void ScrollRect::unlisten() {
  if (Scrollbar* b = listened_horizontal_.get()) b->on_value_changed.remove_listener(horizontal_listener_);
  if (Scrollbar* b = listened_vertical_.get()) b->on_value_changed.remove_listener(vertical_listener_);
  listened_horizontal_.reset();
  listened_vertical_.reset();
}

void ScrollRect::set_horizontal_scrollbar(Handle<Scrollbar> bar) {
  horizontal_bar_ = bar;
  // A disabled view only stores the bar; on_enable subscribes later. Both bars are attached again
  // because unlisten drops both.
  if (is_active_and_enabled()) {
    unlisten();
    listen(horizontal_bar_.get(), 0);
    listen(vertical_bar_.get(), 1);
  }
}

void ScrollRect::set_vertical_scrollbar(Handle<Scrollbar> bar) {
  vertical_bar_ = bar;
  if (is_active_and_enabled()) {
    unlisten();
    listen(horizontal_bar_.get(), 0);
    listen(vertical_bar_.get(), 1);
  }
}

void ScrollRect::on_create() { RectTransform::ensure(game_object()); }

void ScrollRect::on_enable() {
  listen(horizontal_bar_.get(), 0);
  listen(vertical_bar_.get(), 1);
  // Forgets the old position, so that movement made while disabled is neither reported nor taken
  // for drag speed.
  has_previous_ = false;
}

void ScrollRect::on_disable() {
  unlisten();
  dragging_ = false;
  velocity_ = {};
}

// The scrollbars are properties so that a change runs the setter and moves the subscription. The
// choices stand in the order of MovementType.
void ScrollRect::describe(ClassBuilder<ScrollRect>& c) {
  c.field("content", &ScrollRect::content)
      .field("viewport", &ScrollRect::viewport)
      .field("horizontal", &ScrollRect::horizontal)
      .field("vertical", &ScrollRect::vertical)
      .field("movement_type", &ScrollRect::movement_type)
      .choices({"unrestricted", "elastic", "clamped"})
      .field("elasticity", &ScrollRect::elasticity)
      .field("inertia", &ScrollRect::inertia)
      .field("deceleration_rate", &ScrollRect::deceleration_rate)
      .field("scroll_sensitivity", &ScrollRect::scroll_sensitivity)
      .property("horizontal_scrollbar", &ScrollRect::horizontal_scrollbar, &ScrollRect::set_horizontal_scrollbar)
      .property("vertical_scrollbar", &ScrollRect::vertical_scrollbar, &ScrollRect::set_vertical_scrollbar)
      .property("on_value_changed", &ScrollRect::calls, &ScrollRect::set_calls);
}

}  // namespace engine
