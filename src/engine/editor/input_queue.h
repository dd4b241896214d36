// The editor's input, one step a frame from a queue of the devices' presses, releases
// and typed text: a step takes events in order until the next one would press or let go
// a button or key a second time, which waits for the next frame. A click or a tap
// quicker than a frame is therefore seen whole, and three quick taps of a key act three
// times, whatever the frame rate.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/math/vec.h"

namespace engine::editor {

// A key going down, with the modifiers held at that moment.
struct KeyPress {
  Key key = Key::Unknown;
  bool ctrl = false, shift = false, alt = false;
};

// What one frame of the editor sees.
struct InputStep {
  Vec2 pointer;  // pixels from the bottom-left: where this step's last press or release was, else now
  std::array<bool, 3> pressed{}, released{}, held{};  // by PointerButton
  std::vector<KeyPress> keys_down;
  std::string text;  // typed this step
  Vec2 wheel;
  bool ctrl = false, shift = false, alt = false;  // held at the end of the step

  // The key went down in this step (with Ctrl held, or without, as asked).
  bool key_down(Key k) const;
  bool key_down(Key k, bool with_ctrl) const;
  bool pointer_pressed(PointerButton b = PointerButton::Left) const { return pressed[size_t(b)]; }
  bool pointer_released(PointerButton b = PointerButton::Left) const { return released[size_t(b)]; }
  bool pointer_held(PointerButton b = PointerButton::Left) const { return held[size_t(b)]; }
};

class InputQueue {
 public:
  // Adds this frame's events and takes one step.
  InputStep step(const Input& input);
  // Forgets what is waiting (the editor hands the window to a level being played).
  void clear();
  bool key_held(Key k) const { return keys_held_[size_t(k)]; }

 private:
  std::deque<InputEvent> waiting_;
  std::array<bool, size_t(Key::Count)> keys_held_{};
  std::array<bool, 3> buttons_held_{};
};

}  // namespace engine::editor
