/*
 * Keeps the hover, press and interactable state shared by the clickable widgets and shows it as a
 * tint on a target graphic. Pointer events change the flags, then refresh_state derives one state
 * from them and fades to its colour. Whether the widget reacts at all depends on its own flag and
 * on the canvas groups above it.
 */
#include "engine/ui/selectable.h"

#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"

namespace engine {

RectTransform& Selectable::rect() const { return RectTransform::ensure(game_object()); }

// The nearest canvas upwards that has a click sound decides; canvases without one are passed over.
// If that canvas yields no audio source, nothing plays and the search ends.
void Selectable::play_click_sound() const {
  for (const GameObject* o = &game_object(); o; o = o->parent()) {
    const Canvas* canvas = o->get_component<Canvas>();
    if (!canvas || !canvas->click_sound) continue;
    AudioSource* source = canvas->click_source ? canvas->click_source.get() : o->get_component<AudioSource>();
    if (source) source->play_one_shot(canvas->click_sound, canvas->click_volume);
    return;
  }
}

void Selectable::set_interactable(bool on) {
  if (interactable_ == on) return;
  interactable_ = on;
  // Switching off also drops the press and the selection, so neither survives until the widget is
  // switched on again.
  if (!on) {
    pressed_ = false;
    if (auto* ui = UiSystem::find(engine())) ui->deselect_if(*this);
  }
  refresh_state(is_interactable());
}

// One enabled group that is not interactable is enough to block the widget. A group that ignores
// its parents ends the walk, but only after its own flag has been checked; disabled groups have no
// say.
bool Selectable::is_interactable() const {
  if (!interactable_) return false;
  for (const GameObject* o = &game_object(); o; o = o->parent()) {
    const CanvasGroup* g = o->get_component<CanvasGroup>();
    if (!g || !g->enabled()) continue;
    if (!g->interactable) return false;
    if (g->ignore_parent_groups) break;
  }
  return true;
}

Color Selectable::color_for(State s) const {
  switch (s) {
    case State::Normal: return normal_color;
    case State::Highlighted: return highlighted_color;
    case State::Pressed: return pressed_color;
    case State::Disabled: return disabled_color;
  }
  return normal_color;
}

void Selectable::refresh_state(bool groups_interactable) {
  State s = State::Normal;
  if (!interactable_ || !groups_interactable) s = State::Disabled;
  else if (pressed_ && hovered_) s = State::Pressed;
  else if (hovered_) s = State::Highlighted;
  state_ = s;
  if (Graphic* g = target_graphic.get()) g->fade_state_tint(color_for(s), fade_duration);
}

void Selectable::on_pointer_enter(const PointerEvent&) {
  hovered_ = true;
  refresh_state(is_interactable());
}

void Selectable::on_pointer_exit(const PointerEvent&) {
  hovered_ = false;
  refresh_state(is_interactable());
}

void Selectable::on_pointer_down(const PointerEvent&) {
  if (!is_interactable()) return;
  pressed_ = true;
  refresh_state(true);
}

void Selectable::on_pointer_up(const PointerEvent&) {
  // Cleared without asking is_interactable, so a press cannot stick when a group is blocked before
  // the release.
  pressed_ = false;
  refresh_state(is_interactable());
}

void Selectable::on_create() {
  RectTransform::ensure(game_object());
  // A graphic that was already assigned is kept; otherwise the object's own one is used, if it has
  // any.
  if (!target_graphic) target_graphic = Handle<Graphic>(game_object().get_component<Graphic>());
}

void Selectable::on_enable() {
  // A duration of zero applies the starting colour without a fade.
  if (Graphic* g = target_graphic.get()) g->fade_state_tint(color_for(is_interactable() ? State::Normal : State::Disabled), 0);
}

void Selectable::on_disable() {
  // Hover and press are forgotten, so the widget does not come back highlighted.
  hovered_ = pressed_ = false;
  if (auto* ui = UiSystem::find(engine())) ui->deselect_if(*this);
}

void Selectable::describe(ClassBuilder<Selectable>& c) {
  c.property("interactable", &Selectable::interactable, &Selectable::set_interactable)
      .field("target_graphic", &Selectable::target_graphic)
      .field("normal_color", &Selectable::normal_color)
      .field("highlighted_color", &Selectable::highlighted_color)
      .field("pressed_color", &Selectable::pressed_color)
      .field("disabled_color", &Selectable::disabled_color)
      .field("fade_duration", &Selectable::fade_duration);
}

}  // namespace engine
