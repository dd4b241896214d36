#include "engine/editor/input_queue.h"

#include <algorithm>

namespace engine::editor {

namespace {
// Keys that act on typed text: a step never holds both them and text, so that a field
// applies them in the order they came.
bool edits_text(Key k) {
  return k == Key::Backspace || k == Key::Delete || k == Key::Return || k == Key::Escape || k == Key::Tab ||
         k == Key::Left || k == Key::Right || k == Key::Home || k == Key::End;
}
}  // namespace

bool InputStep::key_down(Key k) const {
  return std::any_of(keys_down.begin(), keys_down.end(), [k](const KeyPress& p) { return p.key == k; });
}

bool InputStep::key_down(Key k, bool with_ctrl) const {
  return std::any_of(keys_down.begin(), keys_down.end(),
                     [k, with_ctrl](const KeyPress& p) { return p.key == k && p.ctrl == with_ctrl; });
}

void InputQueue::clear() {
  waiting_.clear();
  keys_held_ = {};
  buttons_held_ = {};
}

InputStep InputQueue::step(const Input& input) {
  for (const InputEvent& e : input.events()) waiting_.push_back(e);
  InputStep s;
  s.pointer = input.pointer_position();
  s.wheel = input.scroll_delta();
  std::array<bool, 3> button_moved{};
  std::array<bool, size_t(Key::Count)> key_moved{};
  bool pointer_event = false, took_text = false, took_editing_key = false;
  while (!waiting_.empty()) {
    const InputEvent& e = waiting_.front();
    const bool is_button = e.kind == InputEvent::Kind::PointerDown || e.kind == InputEvent::Kind::PointerUp;
    const bool is_key = e.kind == InputEvent::Kind::KeyDown || e.kind == InputEvent::Kind::KeyUp;
    // A second change of the same button or key waits for the next step.
    if (is_button && button_moved[size_t(e.button)]) break;
    if (is_key && key_moved[size_t(e.key)]) break;
    if (e.kind == InputEvent::Kind::Text && took_editing_key) break;
    if (e.kind == InputEvent::Kind::KeyDown && edits_text(e.key) && took_text) break;
    if (is_button) {
      const bool down = e.kind == InputEvent::Kind::PointerDown;
      button_moved[size_t(e.button)] = true;
      (down ? s.pressed : s.released)[size_t(e.button)] = true;
      buttons_held_[size_t(e.button)] = down;
      s.pointer = e.position;
      pointer_event = true;
    } else if (is_key) {
      const bool down = e.kind == InputEvent::Kind::KeyDown;
      key_moved[size_t(e.key)] = true;
      keys_held_[size_t(e.key)] = down;
      // A shortcut reads the modifiers as they were when its key went down.
      if (down) {
        took_editing_key = took_editing_key || edits_text(e.key);
        auto held = [this](Key a, Key b) { return keys_held_[size_t(a)] || keys_held_[size_t(b)]; };
        s.keys_down.push_back({e.key, held(Key::LeftControl, Key::RightControl), held(Key::LeftShift, Key::RightShift),
                               held(Key::LeftAlt, Key::RightAlt)});
      }
    } else {
      s.text += e.text;
      took_text = true;
    }
    waiting_.pop_front();
  }
  // While presses wait, the pointer stays where the last one was taken.
  if (!waiting_.empty() && !pointer_event) {
    for (const InputEvent& e : waiting_)
      if (e.kind == InputEvent::Kind::PointerDown || e.kind == InputEvent::Kind::PointerUp) {
        s.pointer = e.position;
        break;
      }
  }
  s.held = buttons_held_;
  s.ctrl = keys_held_[size_t(Key::LeftControl)] || keys_held_[size_t(Key::RightControl)];
  s.shift = keys_held_[size_t(Key::LeftShift)] || keys_held_[size_t(Key::RightShift)];
  s.alt = keys_held_[size_t(Key::LeftAlt)] || keys_held_[size_t(Key::RightAlt)];
  return s;
}

}  // namespace engine::editor
