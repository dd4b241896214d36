/*
 * Turns pointer positions on the pad into a deflection. Presses and drags go through follow, which
 * measures the point against the pad's rectangle; release, the end of a drag and disabling go
 * straight to set_deflection with zero. The stored value, the axes in Input and the knob's
 * position change together in set_deflection.
 */
#include "engine/ui/joystick.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"

namespace engine {

// The stored deflection answers only when the engine has no Input; a name that is neither axis
// then reads 0.
float Joystick::get_axis(std::string_view axis) const {
  if (auto* input = engine().system<Input>()) return input->get_axis(axis);
  if (axis == horizontal_axis) return deflection_.x;
  if (axis == vertical_axis) return deflection_.y;
  return 0;
}

std::string Joystick::source_name() const { return "joystick:" + std::to_string(handle_id().index); }

void Joystick::set_deflection(Vec2 d) {
  deflection_ = d;
  if (auto* input = engine().system<Input>()) {
    input->device_axis(source_name(), horizontal_axis, d.x);
    input->device_axis(source_name(), vertical_axis, d.y);
  }
  if (RectTransform* knob = stick.get()) {
    auto* pad = game_object().get_component<RectTransform>();
    const Vec2 size = pad ? pad->rect().size() : Vec2{};
    // With a pad 200 wide and travel 0.5, d.x = 1 puts the knob at 100. Without a pad the size is
    // zero and the knob stays at its anchor.
    knob->set_anchored_position(Vec2(d.x * size.x * travel, d.y * size.y * travel));
  }
}

void Joystick::follow(Vec2 screen_point) {
  auto* pad = game_object().get_component<RectTransform>();
  if (!pad) return;
  const Rect r = pad->rect();
  const Vec2 half = r.size() * travel;
  // Negated comparisons also catch NaN, so nothing below divides by a bad size.
  if (!(half.x > 0) || !(half.y > 0)) return;
  const Vec2 local = pad->screen_to_local(screen_point) - r.center();
  Vec2 d(local.x / half.x, local.y / half.y);
  // A round pad: the knob stays within the circle, so diagonals read as less than full.
  const float len = d.length();
  if (len > 1) d = d / len;
  set_deflection(d);
}

void Joystick::on_pointer_down(const PointerEvent& e) { follow(e.position); }
void Joystick::on_drag(const PointerEvent& e) { follow(e.position); }
void Joystick::on_pointer_up(const PointerEvent&) { set_deflection({}); }
void Joystick::on_end_drag(const PointerEvent&) { set_deflection({}); }
void Joystick::on_disable() { set_deflection({}); }

void Joystick::describe(ClassBuilder<Joystick>& c) {
  c.field("stick", &Joystick::stick)
      .field("horizontal_axis", &Joystick::horizontal_axis)
      .field("vertical_axis", &Joystick::vertical_axis)
      .field("travel", &Joystick::travel);
}

}  // namespace engine
