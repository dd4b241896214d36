// What the event system tells widgets: pointer events (hover, press, release, click,
// drag, wheel) and, for the selected widget, the keyboard. A component that wants them
// implements PointerHandler and says which ones it takes; the event system gives each
// event to the first component that takes it on the object under the pointer or above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/vec.h"

namespace engine {

class GameObject;
class Input;

struct PointerEvent {
  int pointer_id = -1;      // -1 the mouse, touches by id, kVirtualPointer for scripted clicks
  Vec2 position;            // window pixels, origin at the bottom-left
  Vec2 press_position;
  Vec2 delta;               // movement since the last event
  Vec2 scroll;              // wheel steps (y up is away from the user)
  GameObject* target = nullptr;  // the object hit
  static constexpr int kVirtualPointer = -100;
};

struct KeyboardEvent {
  const Input* input = nullptr;  // keys pressed and held this frame
  std::string text;              // typed this frame (UTF-8)
  std::vector<int> repeats;      // keys (engine::Key values) auto-repeating this frame
};

enum PointerEventBits : std::uint32_t {
  kPointerHover = 1u << 0,
  kPointerPress = 1u << 1,    // down and up
  kPointerClick = 1u << 2,
  kPointerDrag = 1u << 3,
  kPointerScroll = 1u << 4,
  kPointerSelect = 1u << 5,   // becomes the selected widget when pressed (keyboard focus)
  kPointerDragAtOnce = 1u << 6,  // dragging starts at the press (sliders), no threshold
};

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual std::uint32_t pointer_events() const = 0;
  virtual void on_pointer_enter(const PointerEvent&) {}
  virtual void on_pointer_exit(const PointerEvent&) {}
  virtual void on_pointer_down(const PointerEvent&) {}
  virtual void on_pointer_up(const PointerEvent&) {}
  // Returns whether the click did something (an interactable widget took it).
  virtual bool on_pointer_click(const PointerEvent&) { return false; }
  virtual void on_begin_drag(const PointerEvent&) {}
  virtual void on_drag(const PointerEvent&) {}
  virtual void on_end_drag(const PointerEvent&) {}
  virtual void on_scroll(const PointerEvent&) {}
  virtual void on_select() {}
  virtual void on_deselect() {}
  virtual void on_keyboard(const KeyboardEvent&) {}
};

}  // namespace engine
