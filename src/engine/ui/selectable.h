// The base of every control the pointer can work: the interactable flag (its own and
// that of the canvas groups above it) and the colour of its target graphic by state
// (normal, hover, pressed, disabled), faded briefly on real time.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"
#include "engine/ui/graphic.h"
#include "engine/ui/pointer.h"
#include "engine/ui/ui_event.h"

namespace engine {

class RectTransform;

class Selectable : public Component, public PointerHandler {
 public:
  enum class State { Normal, Highlighted, Pressed, Disabled };

  Handle<Graphic> target_graphic;  // the object's own graphic when left empty
  Color normal_color = Color::white();
  Color highlighted_color{1.1f, 1.1f, 1.1f, 1};
  Color pressed_color{0.8f, 0.8f, 0.8f, 1};
  Color disabled_color{0.62f, 0.62f, 0.62f, 0.55f};
  float fade_duration = 0.08f;

  bool interactable() const { return interactable_; }
  void set_interactable(bool on);
  // Its own flag and every canvas group above it allow interaction.
  bool is_interactable() const;
  bool is_hovered() const { return hovered_; }
  bool is_pressed() const { return pressed_; }
  State state() const { return state_; }

  std::uint32_t pointer_events() const override { return kPointerHover | kPointerPress | kPointerSelect; }
  void on_pointer_enter(const PointerEvent&) override;
  void on_pointer_exit(const PointerEvent&) override;
  void on_pointer_down(const PointerEvent&) override;
  void on_pointer_up(const PointerEvent&) override;

  // The drawing pass tells it whether its canvas groups allow interaction.
  void refresh_state(bool groups_interactable);

  void on_create() override;
  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<Selectable>& c);

 protected:
  RectTransform& rect() const;
  // The click of the nearest canvas above that has a click sound.
  void play_click_sound() const;
  // A property setter calls the notifying setter only on a live widget; while a scene
  // or a copy is being built values are stored as they come.
  bool live() const { return is_active_and_enabled(); }

 private:
  Color color_for(State s) const;
  bool interactable_ = true;
  bool hovered_ = false, pressed_ = false;
  State state_ = State::Normal;
};

}  // namespace engine
