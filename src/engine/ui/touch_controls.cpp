/*
 * Fades a CanvasGroup towards shown or hidden according to the last input device. Each frame
 * compares the group's alpha with the wanted one and moves it a step; enabling jumps there at
 * once.
 */
#include "engine/ui/touch_controls.h"

#include <algorithm>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"

namespace engine {

bool TouchControls::wanted() const {
  const auto* input = engine().system<Input>();
  const InputDevice last = input ? input->last_device() : InputDevice::None;
  // Before any input the platform decides.
  if (last == InputDevice::None) return Screen::of(engine()).is_mobile_platform();
  return last == InputDevice::Touch;
}

float TouchControls::visibility() const {
  const CanvasGroup* g = group_.get();
  // Without a group this reports fully visible, and apply() does nothing.
  return g ? g->alpha : 1.0f;
}

void TouchControls::on_create() {
  CanvasGroup* g = game_object().get_component<CanvasGroup>();
  if (!g) g = game_object().add_component<CanvasGroup>();
  group_ = g;
}

void TouchControls::on_enable() { apply(wanted() ? 1.0f : 0.0f); }  // shown as they were last wanted, at once

void TouchControls::on_frame() {
  const float target = wanted() ? 1.0f : 0.0f;
  const float now = visibility();
  if (now == target) return;
  // A fade of 0.15 seconds and a frame of 0.03 give steps of 0.2; a duration of zero or less
  // finishes in one step.
  const float step = fade_seconds > 0 ? float(engine().clock().unscaled_frame_time()) / fade_seconds : 1.0f;
  // Stopping exactly at the target lets the equality test above end the fade.
  apply(target > now ? std::min(target, now + step) : std::max(target, now - step));
}

void TouchControls::apply(float alpha) {
  CanvasGroup* g = group_.get();
  if (!g) return;
  g->alpha = alpha;
  // Hidden controls let presses through; they come back with the first touch.
  g->blocks_raycasts = alpha > 0.5f;
  g->interactable = alpha > 0.5f;
}

void TouchControls::describe(ClassBuilder<TouchControls>& c) {
  c.field("fade_seconds", &TouchControls::fade_seconds).op("wanted", &TouchControls::wanted);
}

}  // namespace engine
