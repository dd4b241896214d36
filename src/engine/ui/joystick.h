// The on-screen joystick: a round pad that the player drags with a finger or the mouse.
// The knob follows the drag within the pad, and the deflection is read by axis name
// ("H" and "V") as values from -1 to 1, through Input, so a game pad's stick and the
// console's scripted axes drive the same names.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/ui/pointer.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class Joystick final : public Component, public PointerHandler {
 public:
  Handle<RectTransform> stick;  // the knob, a child centred on the pad
  std::string horizontal_axis = "H";
  std::string vertical_axis = "V";
  float travel = 0.5f;  // how far the knob may go, as a fraction of the pad's size

  // The axis as the game reads it (this pad, game pads, scripted values together).
  float get_axis(std::string_view axis) const;
  Vec2 deflection() const { return deflection_; }

  std::uint32_t pointer_events() const override { return kPointerPress | kPointerDrag | kPointerDragAtOnce; }
  void on_pointer_down(const PointerEvent& e) override;
  void on_drag(const PointerEvent& e) override;
  void on_pointer_up(const PointerEvent& e) override;
  void on_end_drag(const PointerEvent& e) override;
  void on_disable() override;

  static void describe(ClassBuilder<Joystick>& c);

 private:
  void follow(Vec2 screen_point);
  void set_deflection(Vec2 d);
  std::string source_name() const;
  Vec2 deflection_;
};

}  // namespace engine
