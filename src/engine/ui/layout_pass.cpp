/*
 * Walks each canvas's object tree depth first, turns anchors, pivots and scales into window
 * rectangles, and on the way collects hit targets and overlay vertices. For each object, visit
 * settles groups and masks, then its graphics, then the children, then focus decorations, so later
 * vertices lie above earlier ones. All vertices go into one shared list; target cuts it into spans
 * wherever the clip or picture changes, and make_batches copies each span into a batch at the end.
 * Without a batch list the same walk still places everything and gathers hits.
 */
#include "engine/ui/layout_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/screen.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_kind.h"
#include "engine/ui/input_field.h"
#include "engine/ui/mesh.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

// A negative scale swaps the edges, so they are put back in order: origin 100, scale -2 and a
// local span of 0 to 10 give 100 and 80, hence x = 80 and width 20.
Rect normalized(Vec2 origin, Vec2 scale, Rect local) {
  float x0 = origin.x + scale.x * local.x, x1 = origin.x + scale.x * local.x_max();
  float y0 = origin.y + scale.y * local.y, y1 = origin.y + scale.y * local.y_max();
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

void LayoutPass::run(const Screen& screen, const std::vector<Canvas*>& canvases, Dropdown* popup,
                     std::vector<OverlayBatch>* batches) {
  hits_.clear();
  graphics_ = 0;
  batches_ = batches;
  vertices_.clear();
  spans_.clear();
  span_open_ = false;
  // At least one pixel each way, so the root clip is never empty.
  window_ = Rect(0, 0, float(std::max(1, screen.width())), float(std::max(1, screen.height())));
  for (Canvas* canvas : canvases) {
    GameObject& object = canvas->game_object();
    RectTransform& rt = RectTransform::ensure(object);
    const float s = canvas->current_scale();
    const Vec2 size = canvas->canvas_size();
    const Vec2 centre{window_.width * 0.5f, window_.height * 0.5f};
    // This must come before visit, which reads the pivot from rt: the canvas gets a centred pivot,
    // which is why its origin is the window's centre.
    rt.drive_from_canvas(size, centre, s);
    Inherited root;
    root.clip = window_;
    visit(object, rt, centre, {s, s}, size, root);
  }
  if (popup && batches_) popup->populate_list(target(window_));
  // make_batches reads only spans_, so the last open span has to be stored first.
  close_span();
  if (batches_) make_batches();
  batches_ = nullptr;
}

// `origin` is where the object's pivot lies in the window, `scale` the product of the scales down
// to this object, and `size` is in the object's own units. Children are measured against the raw
// `size`, not the clamped one, as RectTransform::size() does.
void LayoutPass::visit(GameObject& object, RectTransform& rt, Vec2 origin, Vec2 scale, Vec2 size,
                       const Inherited& parent) {
  // A negative size (a size delta that eats more than the anchors span) covers nothing.
  const Vec2 drawn{std::max(0.0f, size.x), std::max(0.0f, size.y)};
  const Rect local(-rt.pivot().x * drawn.x, -rt.pivot().y * drawn.y, drawn.x, drawn.y);
  const Rect screen = normalized(origin, scale, local);
  rt.set_laid_out(screen, {origin, scale});

  const std::vector<UiPart>& parts = rt.ui_parts();
  // `here` governs this object and `children` its subtree. A group changes both, while a mask
  // narrows only `children`, so a mask does not cut the graphic on its own object.
  Inherited here = parent;
  Inherited children = parent;
  // Groups and masks first: they shape how this object and its subtree draw.
  for (const UiPart& part : parts) {
    if (!part.component->enabled()) continue;
    if (part.kind == UiKind::CanvasGroup) {
      const auto* g = static_cast<const CanvasGroup*>(part.component);
      // Inherited values are dropped before the group's own apply: under a parent alpha of 0.5, a
      // group of 0.8 gives 0.4, or 0.8 with this flag.
      if (g->ignore_parent_groups) here.alpha = 1, here.interactable = true, here.blocks = true;
      here.alpha *= clamp01(g->alpha);
      here.interactable = here.interactable && g->interactable;
      here.blocks = here.blocks && g->blocks_raycasts;
      children.alpha = here.alpha;
      children.interactable = here.interactable;
      children.blocks = here.blocks;
    } else if (part.kind == UiKind::RectMask) {
      const float p = static_cast<const RectMask*>(part.component)->padding;
      children.clip = ui_mesh::intersect(children.clip, Rect(screen.x - p, screen.y - p, screen.width + 2 * p, screen.height + 2 * p));
    }
  }
  const Vec2 unit{std::fabs(scale.x), std::fabs(scale.y)};
  for (const UiPart& part : parts) {
    if (!part.component->enabled()) continue;
    if (part.kind == UiKind::Graphic || part.kind == UiKind::Text) {
      auto* g = static_cast<Graphic*>(part.component);
      // Counted before the visibility test, so transparent and clipped graphics are included.
      ++graphics_;
      Rect clip = here.clip;
      if (part.kind == UiKind::Text && static_cast<Text*>(g)->clips_to_rect()) clip = ui_mesh::intersect(clip, screen);
      if (batches_ && here.alpha > 0 && clip.width > 0 && clip.height > 0)
        g->populate(target(clip, g->picture()), DrawContext{screen, unit, here.alpha});
      // Alpha plays no part here: a fully transparent graphic can still be hit unless a group
      // stops blocking.
      if (g->raycast_target() && here.blocks) hits_.push_back({Handle<Graphic>(g), screen, here.clip});
    } else if (part.kind == UiKind::Selectable || part.kind == UiKind::InputField) {
      static_cast<Selectable*>(part.component)->refresh_state(here.interactable);
    }
  }

  for (Transform* child : object.transform().children()) {
    GameObject& co = child->game_object();
    if (!co.active_self()) continue;
    RectTransform* crt = RectTransform::of(co);
    // Everything on a canvas is laid out: an object added without a rect transform
    // (a plain holder in a scene file) gets one where it stands.
    if (!crt) crt = &RectTransform::ensure(co);
    const Vec2 amin = crt->anchor_min(), amax = crt->anchor_max(), delta = crt->size_delta();
    // Parent width 400, anchors 0.25 to 0.75 and a delta of -20 give 400 * 0.5 - 20 = 180.
    const Vec2 child_size{size.x * (amax.x - amin.x) + delta.x, size.y * (amax.y - amin.y) + delta.y};
    const Vec2 offset = crt->sync_local_position(size, rt.pivot());
    const Vec3 ls = child->local_scale();
    // The offset is in the parent's units, so the parent's scale applies to it: origin 400, scale
    // 2 and offset 30 put the child's pivot at 460.
    visit(co, *crt, origin + Vec2::scale(scale, offset), Vec2::scale(scale, {ls.x, ls.y}), child_size, children);
  }

  // Decorations above the subtree: a text field's focus ring and caret over its text.
  if (batches_) {
    for (const UiPart& part : parts)
      if (part.kind == UiKind::InputField && part.component->enabled()) {
        auto* field = static_cast<InputField*>(part.component);
        if (field->is_focused()) field->populate_focus(target(here.clip), screen, std::min(unit.x, unit.y));
      }
  }
}

// Callers must append before the next call of target or close_span, because a span's end is simply
// the list's size when it is closed.
std::vector<OverlayVertex>& LayoutPass::target(Rect clip, std::shared_ptr<const OverlayImage> picture) {
  const bool clipped = !(clip == window_);
  if (span_open_ && (open_.clipped != clipped || (clipped && !(open_.clip == clip)) || open_.picture != picture))
    close_span();
  if (!span_open_) {
    open_ = Span{vertices_.size(), vertices_.size(), clipped, clip, std::move(picture)};
    span_open_ = true;
  }
  return vertices_;
}

void LayoutPass::close_span() {
  if (!span_open_) return;
  open_.end = vertices_.size();
  // A graphic that appended nothing leaves no batch.
  if (open_.end > open_.begin) spans_.push_back(open_);
  span_open_ = false;
}

void LayoutPass::make_batches() {
  const auto& image = GlyphAtlas::instance().image();
  for (const Span& s : spans_) {
    OverlayBatch b;
    b.image = s.picture ? s.picture : image;
    b.clip = s.clipped;
    b.clip_rect = s.clip;
    // Each batch gets its own copy, so the shared list can be cleared for the next frame and keep
    // its memory.
    b.triangles.assign(vertices_.begin() + std::ptrdiff_t(s.begin), vertices_.begin() + std::ptrdiff_t(s.end));
    batches_->push_back(std::move(b));
  }
}

}  // namespace engine
