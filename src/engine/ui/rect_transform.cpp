/*
 * Places a widget in its parent's rectangle by anchors, pivot, anchored position and size delta,
 * and keeps this in step with the plain transform's local position. Changes flow both ways: pull
 * takes a position set directly on the transform back into the anchored position, push writes the
 * layout's result out, and last_pushed_local_ shows whether someone moved the transform in
 * between. Canvas roots are filled in by drive_from_canvas, and pull and push leave them alone.
 * The screen queries climb the parents at each call, so they do not depend on the last layout
 * pass.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"

namespace engine {

namespace {

Vec2 lerp2(Vec2 a, Vec2 b, Vec2 t) { return {a.x + (b.x - a.x) * t.x, a.y + (b.y - a.y) * t.y}; }
Vec2 xy(Vec3 v) { return {v.x, v.y}; }
bool finite2(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

}  // namespace

RectTransform* RectTransform::of(const GameObject& object) {
  for (const auto& c : object.components())
    if (is_rect_transform(*c)) return static_cast<RectTransform*>(c.get());
  return nullptr;
}

// The list is rebuilt only when the components' handles differ from the remembered ones in number,
// identity or order. Handles of all components are remembered, also those that are no UI parts, or
// the comparison would never match. The entries are plain pointers, so the result must not be held
// across a change of components.
const std::vector<UiPart>& RectTransform::ui_parts() const {
  const auto& components = game_object().components();
  bool same = components.size() == part_ids_.size();
  for (size_t i = 0; same && i < components.size(); ++i) same = components[i]->handle_id() == part_ids_[i];
  if (same) return parts_;
  part_ids_.clear();
  parts_.clear();
  for (const auto& c : components) {
    part_ids_.push_back(c->handle_id());
    const UiKind kind = ui_kind_of(*c);
    if (kind != UiKind::Other && kind != UiKind::RectTransform) parts_.push_back({c.get(), kind});
  }
  return parts_;
}

RectTransform& RectTransform::ensure(GameObject& object) {
  if (auto* rt = of(object)) return *rt;
  return *object.add_component<RectTransform>();
}

// Looks at the direct parent only: a plain object in between gives null, and its size then counts
// as zero.
RectTransform* RectTransform::parent_rect() const {
  GameObject* p = game_object().parent();
  return p ? of(*p) : nullptr;
}

// The search starts at the object itself, so the nearest canvas wins.
Canvas* RectTransform::canvas() const {
  for (const GameObject* o = &game_object(); o; o = o->parent())
    if (auto* c = o->get_component<Canvas>()) return c;
  return nullptr;
}

void RectTransform::on_create() {
  // Nothing set its layout: it keeps the place its object has (a "position" in a scene
  // file, or an object that only now becomes a widget).
  if (!pushed_ && !canvas_driven_) {
    const Vec2 local = xy(transform().local_position());
    // The reverse of push, so the object does not move: parent width 200 with a centred pivot,
    // anchors at 0 and a local x of 30 give a reference of -100 and an anchored x of 130.
    anchored_position_ = local - anchor_reference(parent_size(), parent_pivot());
    last_pushed_local_ = local;
    pushed_ = true;
  }
}

Vec2 RectTransform::parent_size() const {
  RectTransform* p = parent_rect();
  return p ? p->size() : Vec2{};
}

Vec2 RectTransform::parent_pivot() const {
  RectTransform* p = parent_rect();
  return p ? p->pivot_ : Vec2{};
}

Vec2 RectTransform::anchor_reference(Vec2 psize, Vec2 ppivot) const {
  // The anchors' reference point for the pivot, measured from the parent's pivot.
  const Vec2 anchor_point = lerp2(anchor_min_, anchor_max_, pivot_);
  // Anchors 0 to 1 with pivot 0.25, in a parent 200 wide with pivot 0.5, give 200 * (0.25 - 0.5) =
  // -50.
  return {psize.x * (anchor_point.x - ppivot.x), psize.y * (anchor_point.y - ppivot.y)};
}

void RectTransform::pull() const {
  if (!pushed_ || canvas_driven_) return;
  const Vec2 local = xy(transform().local_position());
  // The exact comparison is intended: an untouched transform still holds the pushed value, and the
  // anchored position then stays as it was set, even if the parent has changed size since.
  if (local == last_pushed_local_) return;
  anchored_position_ = local - anchor_reference(parent_size(), parent_pivot());
  last_pushed_local_ = local;
}

void RectTransform::push() {
  if (canvas_driven_) return;
  const Vec2 local = anchor_reference(parent_size(), parent_pivot()) + anchored_position_;
  const Vec3 current = transform().local_position();
  // z is not part of the layout and is kept.
  if (current.x != local.x || current.y != local.y) transform().set_local_position({local.x, local.y, current.z});
  last_pushed_local_ = local;
  pushed_ = true;
}

// Pull and push in one step for the layout pass, which hands in the parent's size and pivot and so
// spares each widget the climb through its parents. Returns the pivot's position relative to the
// parent's pivot.
Vec2 RectTransform::sync_local_position(Vec2 psize, Vec2 ppivot) {
  if (canvas_driven_) return xy(transform().local_position());
  if (pushed_) {
    const Vec2 local = xy(transform().local_position());
    if (!(local == last_pushed_local_)) anchored_position_ = local - anchor_reference(psize, ppivot);
  }
  const Vec2 local = anchor_reference(psize, ppivot) + anchored_position_;
  const Vec3 current = transform().local_position();
  if (current.x != local.x || current.y != local.y) transform().set_local_position({local.x, local.y, current.z});
  last_pushed_local_ = local;
  pushed_ = true;
  return local;
}

// Overwrites the root's layout at each pass: with both anchors at 0, the anchored position is the
// window's centre itself.
void RectTransform::drive_from_canvas(Vec2 size, Vec2 screen_center, float scale) {
  canvas_driven_ = true;
  anchor_min_ = anchor_max_ = {0, 0};
  pivot_ = {0.5f, 0.5f};
  size_delta_ = size;
  anchored_position_ = screen_center;
  const Vec3 p = transform().local_position();
  if (p.x != screen_center.x || p.y != screen_center.y) transform().set_local_position({screen_center.x, screen_center.y, p.z});
  const Vec3 s = transform().local_scale();
  if (s.x != scale || s.y != scale) transform().set_local_scale({scale, scale, s.z});
  last_pushed_local_ = screen_center;
  pushed_ = true;
}

Vec2 RectTransform::anchored_position() const {
  pull();
  return anchored_position_;
}

void RectTransform::set_anchor_min(Vec2 v) {
  // A value that is not finite is ignored and the old one stays, since NaN would spread to the
  // whole subtree.
  if (!finite2(v)) return;
  // Pull has to come before the change, because it converts a moved transform with the anchors
  // that were in force when it moved. The same order holds in the other setters.
  pull();
  anchor_min_ = v;
  push();
}

void RectTransform::set_anchor_max(Vec2 v) {
  if (!finite2(v)) return;
  pull();
  anchor_max_ = v;
  push();
}

void RectTransform::set_anchors(Vec2 min, Vec2 max) {
  if (!finite2(min) || !finite2(max)) return;
  pull();
  anchor_min_ = min;
  anchor_max_ = max;
  push();
}

void RectTransform::set_pivot(Vec2 v) {
  if (!finite2(v)) return;
  // The anchored position is kept, so a new pivot shifts the rectangle around it.
  pull();
  pivot_ = v;
  push();
}

void RectTransform::set_anchored_position(Vec2 v) {
  if (!finite2(v)) return;
  pull();
  anchored_position_ = v;
  push();
}

void RectTransform::set_size_delta(Vec2 v) {
  if (!finite2(v)) return;
  pull();
  size_delta_ = v;
  push();
}

// A canvas root asks its canvas for the present size. Others add the share of the parent between
// the anchors to the size delta, and the parent's size is found the same way, up the tree; without
// a parent rect the size delta is the size.
Vec2 RectTransform::size() const {
  if (canvas_driven_) {
    if (Canvas* c = game_object().get_component<Canvas>()) return c->canvas_size();
  }
  const Vec2 ps = parent_size();
  return {ps.x * (anchor_max_.x - anchor_min_.x) + size_delta_.x, ps.y * (anchor_max_.y - anchor_min_.y) + size_delta_.y};
}

Rect RectTransform::rect() const {
  const Vec2 s = size();
  // In local units from the pivot: size 100 with pivot 0.5 starts at -50.
  return Rect(-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y);
}

Vec2 RectTransform::offset_min() const {
  // Anchored x 10, size delta 40 and pivot 0.5 give -10 here and 30 for offset_max.
  return anchored_position() - Vec2{size_delta_.x * pivot_.x, size_delta_.y * pivot_.y};
}

Vec2 RectTransform::offset_max() const {
  return anchored_position() + Vec2{size_delta_.x * (1 - pivot_.x), size_delta_.y * (1 - pivot_.y)};
}

// Moves the lower-left corner and leaves the upper-right one in place. From -10 and 30, setting 0
// gives an offset of 10, a size delta of 30 and an anchored x of 15, so the maximum is still 15 +
// 15 = 30.
void RectTransform::set_offset_min(Vec2 v) {
  const Vec2 offset = v - offset_min();
  set_size_delta(size_delta_ - offset);
  set_anchored_position(anchored_position() + Vec2{offset.x * (1 - pivot_.x), offset.y * (1 - pivot_.y)});
}

void RectTransform::set_offset_max(Vec2 v) {
  const Vec2 offset = v - offset_max();
  set_size_delta(size_delta_ + offset);
  // Growth at the upper end moves the pivot by its own share, so the lower-left corner stays.
  set_anchored_position(anchored_position() + Vec2{offset.x * pivot_.x, offset.y * pivot_.y});
}

// Solves size() for the size delta: parent 400, anchors spanning 0.5 and a wanted 250 give 50.
// With spread anchors the size changes again when the parent does.
void RectTransform::set_size_with_current_anchors(Axis axis, float size) {
  const Vec2 ps = parent_size();
  Vec2 d = size_delta_;
  if (axis == Axis::Horizontal) d.x = size - ps.x * (anchor_max_.x - anchor_min_.x);
  else d.y = size - ps.y * (anchor_max_.y - anchor_min_.y);
  set_size_delta(d);
}

void RectTransform::set_inset_and_size_from_parent_edge(Edge edge, float inset, float size) {
  const bool horizontal = edge == Edge::Left || edge == Edge::Right;
  const bool far_end = edge == Edge::Right || edge == Edge::Top;
  // anchored_position() pulls first, so a direct move of the transform survives on the other axis.
  Vec2 amin = anchor_min_, amax = anchor_max_, pos = anchored_position(), delta = size_delta_;
  const float anchor = far_end ? 1.0f : 0.0f;
  const float piv = horizontal ? pivot_.x : pivot_.y;
  if (horizontal) {
    amin.x = amax.x = anchor;
    delta.x = size;
    // Right edge, inset 10, size 100 and pivot 0.5 give -10 - 50 = -60, which puts the widget's
    // right side 10 inside the parent's.
    pos.x = far_end ? -inset - size * (1 - piv) : inset + size * piv;
  } else {
    amin.y = amax.y = anchor;
    delta.y = size;
    pos.y = far_end ? -inset - size * (1 - piv) : inset + size * piv;
  }
  anchor_min_ = amin;
  anchor_max_ = amax;
  size_delta_ = delta;
  anchored_position_ = pos;
  push();
}

void RectTransform::stretch_to_parent() {
  pull();
  anchor_min_ = {0, 0};
  anchor_max_ = {1, 1};
  // With anchors on the parent's corners and nothing added, the rectangle equals the parent's for
  // any pivot.
  size_delta_ = {0, 0};
  anchored_position_ = {0, 0};
  push();
}

// Gives the pivot's place in the window and the scale accumulated from the root. A widget without
// a parent rect takes its local position as window pixels.
ScreenFrame RectTransform::screen_frame() const {
  if (canvas_driven_) {
    // From the window as it is now, even before the next layout pass.
    const Canvas* c = game_object().get_component<Canvas>();
    const float s = c ? c->current_scale() : 1.0f;
    const Screen& screen = Screen::of(engine());
    return {{float(screen.width()) * 0.5f, float(screen.height()) * 0.5f}, {s, s}};
  }
  RectTransform* parent = parent_rect();
  const Vec3 s = transform().local_scale();
  if (!parent) return {xy(transform().local_position()), {s.x, s.y}};
  const ScreenFrame pf = parent->screen_frame();
  pull();
  // Worked out from the anchors instead of read from the transform, so a parent's new size counts
  // before the next layout pass.
  const Vec2 local = anchor_reference(parent->size(), parent->pivot_) + anchored_position_;
  return {pf.origin + Vec2::scale(pf.scale, local), Vec2::scale(pf.scale, {s.x, s.y})};
}

Rect RectTransform::screen_rect() const {
  const ScreenFrame f = screen_frame();
  // A negative size (a size delta that eats more than the anchors span) covers nothing.
  const Vec2 size = this->size();
  const Vec2 s{std::max(0.0f, size.x), std::max(0.0f, size.y)};
  const Rect r(-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y);
  float x0 = f.origin.x + f.scale.x * r.x, x1 = f.origin.x + f.scale.x * r.x_max();
  float y0 = f.origin.y + f.scale.y * r.y, y1 = f.origin.y + f.scale.y * r.y_max();
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

Vec2 RectTransform::local_to_screen(Vec2 local) const {
  const ScreenFrame f = screen_frame();
  return f.origin + Vec2::scale(f.scale, local);
}

// The inverse of local_to_screen, measured from the pivot like rect(). An axis with zero scale has
// no inverse and gives 0.
Vec2 RectTransform::screen_to_local(Vec2 screen) const {
  const ScreenFrame f = screen_frame();
  const Vec2 d = screen - f.origin;
  return {f.scale.x != 0 ? d.x / f.scale.x : 0, f.scale.y != 0 ? d.y / f.scale.y : 0};
}

void RectTransform::describe(ClassBuilder<RectTransform>& c) {
  // Registered with the setters, so values set by name get the same finite check and push.
  c.property("anchor_min", &RectTransform::anchor_min, &RectTransform::set_anchor_min)
      .property("anchor_max", &RectTransform::anchor_max, &RectTransform::set_anchor_max)
      .property("pivot", &RectTransform::pivot, &RectTransform::set_pivot)
      .property("anchored_position", &RectTransform::anchored_position, &RectTransform::set_anchored_position)
      .property("size_delta", &RectTransform::size_delta, &RectTransform::set_size_delta);
}

}  // namespace engine
