/*
 * Runs a button's click: press refuses while inactive or not interactable, otherwise plays the
 * sound, invokes on_click and returns true.
 */
#include "engine/ui/button.h"

#include "engine/core/game_object.h"

namespace engine {

bool Button::press() {
  if (!is_active_and_enabled() || !is_interactable()) return false;
  play_click_sound();
  on_click.invoke(*this, "on_click", NoValue{});
  return true;
}

void Button::describe(ClassBuilder<Button>& c) {
  c.property("on_click", &Button::on_click_calls, &Button::set_on_click_calls).op("press", &Button::press);
}

}  // namespace engine
