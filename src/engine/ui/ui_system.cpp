/*
 * Drives the interface through a frame: old batches are dropped, then input is turned into events,
 * then the canvases are laid out and their triangles queued. Layout leaves a list of hits that
 * raycast searches and the event system reaches through a callback, so events are tested against
 * the latest layout before them. The click functions may run outside that cycle and therefore lay
 * out first. Canvases are held by handle, so one may die while still listed.
 */
#include "engine/ui/ui_system.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/render/overlay.h"
#include "engine/render/screen.h"
#include "engine/text/glyph_atlas.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/immediate.h"
#include "engine/ui/layout_pass.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/sprite.h"

namespace engine {

// The callback captures this, and raycast reads layout_, which is declared before events_ and so
// outlives it.
UiSystem::UiSystem(bool build_geometry, bool pictures)
    : layout_(std::make_unique<LayoutPass>()),
      events_(std::make_unique<EventSystem>([this](Vec2 p) { return raycast(p); })),
      build_geometry_(build_geometry),
      pictures_(pictures) {}

UiSystem::~UiSystem() = default;

void UiSystem::added() {
  register_ui_assets(engine().assets(), pictures_);
  // Canvases that came to life before the system was added.
  for (Canvas* c : engine().scene().find_components<Canvas>()) add_canvas(*c);
}

UiSystem* UiSystem::find(Engine& engine) { return engine.system<UiSystem>(); }

void UiSystem::add_canvas(Canvas& canvas) {
  Handle<Canvas> h(&canvas);
  if (std::find(canvases_.begin(), canvases_.end(), h) == canvases_.end()) canvases_.push_back(h);
}

void UiSystem::remove_canvas(Canvas& canvas) { std::erase(canvases_, Handle<Canvas>(&canvas)); }

std::vector<Canvas*> UiSystem::canvases_in_order() const {
  std::vector<Canvas*> out;
  out.reserve(canvases_.size());
  for (const auto& h : canvases_)
    if (Canvas* c = h.get(); c && c->is_active_and_enabled() && c->is_root()) out.push_back(c);
  // Ties keep the order of registration: sort orders 1, 0, 1 for A, B, C give B, A, C.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sort_order < b->sort_order; });
  return out;
}

void UiSystem::run_layout(bool draw) {
  std::erase_if(canvases_, [](const Handle<Canvas>& h) { return !h; });
  const auto canvases = canvases_in_order();
  std::vector<OverlayBatch> batches;
  const OverlayImage* atlas_before = GlyphAtlas::instance().image().get();
  const Screen& screen = Screen::of(engine());
  layout_->run(screen, canvases, popup(), draw ? &batches : nullptr);
  if (draw && GlyphAtlas::instance().image().get() != atlas_before) {
    // The atlas grew while glyphs and masks were added: build again against the new one.
    batches.clear();
    layout_->run(screen, canvases, popup(), &batches);
  }
  // Reset on undrawn layouts too, so after layout_now the batch and triangle counts are zero.
  stats_ = {};
  stats_.canvases = canvases.size();
  stats_.graphics = layout_->graphics_drawn();
  if (!draw) return;
  stats_.batches = batches.size();
  for (auto& b : batches) {
    // Three entries make a triangle, so 12 count as 4; this must come before the batch is moved
    // away.
    stats_.triangles += b.triangles.size() / 3;
    overlay_queue(engine()).add(std::move(b));
  }
}

void UiSystem::layout_now() { run_layout(false); }

void UiSystem::begin_frame() {
  // Batches no renderer took (headless) are last frame's: drop them.
  overlay_queue(engine()).clear();
  ui::clear_labels(engine());
}

void UiSystem::before_frame_hooks() {
  events_->process(engine().system<Input>(), engine().clock().unscaled_frame_time());
}

void UiSystem::before_render() { run_layout(build_geometry_); }

void UiSystem::scene_unloading(Scene&) { events_->forget_all(); }

GameObject* UiSystem::raycast(Vec2 p) const {
  const auto& hits = layout_->hits();
  // Backwards, because later hits were drawn on top. The list dates from the last layout, so a
  // graphic destroyed or disabled since then is passed over, as is one whose clip excludes the
  // point.
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    Graphic* g = it->graphic.get();
    if (!g || !g->is_active_and_enabled() || !it->clip.contains(p)) continue;
    if (g->raycast(p, it->rect)) return &g->game_object();
  }
  return nullptr;
}

void UiSystem::feed_scroll(Vec2 steps) { events_->add_scroll(steps); }

bool UiSystem::click_at(Vec2 p) {
  layout_now();
  return events_->click(p);
}

bool UiSystem::click(GameObject& widget) {
  if (!widget.active_in_hierarchy()) {
    log_error("Cannot click " + widget.name() + ": it is not active");
    return false;
  }
  RectTransform* rt = RectTransform::of(widget);
  if (!rt || !rt->canvas()) {
    log_error("Cannot click " + widget.name() + ": it is not a widget on a canvas");
    return false;
  }
  // Must precede screen_rect, so that changes made since the last layout count.
  layout_now();
  const Rect r = rt->screen_rect();
  // Written as a negation so that a NaN size is refused too, just like 40 by 0.
  if (!(r.width > 0 && r.height > 0)) {
    log_error("Cannot click " + widget.name() + ": its rectangle is empty");
    return false;
  }
  // True also when another widget lying on top took the click; the raycast below only finds a name
  // for the log.
  if (events_->click(r.center())) return true;
  GameObject* top = raycast(r.center());
  log_info("Click on " + widget.name() + " reached no interactable widget (topmost there: " +
           (top ? top->name() : std::string("nothing")) + ")");
  return false;
}

Selectable* UiSystem::selected() const { return events_->selected(); }
void UiSystem::set_selected(Selectable* s) { events_->set_selected(s); }
void UiSystem::deselect_if(Selectable& s) { events_->deselect_if(s); }
void UiSystem::open_popup(Dropdown& d) { events_->set_popup(&d); }

void UiSystem::close_popup(Dropdown& d) {
  // Closing A after B has opened leaves B's list open.
  if (events_->popup() == &d || !events_->popup()) events_->set_popup(nullptr);
}

Dropdown* UiSystem::popup() const { return events_->popup(); }

bool click_widget(GameObject& widget) {
  Scene* scene = widget.scene();
  // A widget outside a scene, a scene without an engine and an engine without this system all end
  // in the same error.
  UiSystem* ui = scene && scene->engine() ? UiSystem::find(*scene->engine()) : nullptr;
  if (!ui) {
    log_error("Cannot click " + widget.name() + ": there is no interface system");
    return false;
  }
  return ui->click(widget);
}

}  // namespace engine
