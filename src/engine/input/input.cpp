/*
 * Gathers what devices and scripts report and turns it into one snapshot per frame. The device and
 * script calls record state, set "since the last frame" flags and queue events; begin_frame folds
 * these into the held, down and up keys, the pointer, touches, text, scroll and event list, then
 * clears the flags. Key, touch and text readers therefore see the same answer all frame long,
 * while axis overrides, analogue values, the pointer's position and the last device change as soon
 * as they are reported. The name functions at the top translate between keys and text.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace engine {

namespace {

struct KeyName {
  Key key;
  const char* name;
};

// Both directions of the translation read this table. Letters, digits and function keys are
// computed instead, which relies on their runs in Key being unbroken and in order.
constexpr KeyName kNames[] = {
    {Key::Escape, "Escape"}, {Key::Return, "Return"}, {Key::Space, "Space"}, {Key::Backspace, "Backspace"},
    {Key::Delete, "Delete"}, {Key::Tab, "Tab"}, {Key::Home, "Home"}, {Key::End, "End"},
    {Key::Up, "Up"}, {Key::Down, "Down"}, {Key::Left, "Left"}, {Key::Right, "Right"},
    {Key::LeftShift, "LeftShift"}, {Key::RightShift, "RightShift"}, {Key::LeftControl, "LeftControl"},
    {Key::RightControl, "RightControl"}, {Key::LeftAlt, "LeftAlt"}, {Key::RightAlt, "RightAlt"},
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::optional<Key> key_from_name(std::string_view name) {
  for (const auto& k : kNames)
    if (iequals(name, k.name)) return k.key;
  // These aliases are only understood, not produced: "UpArrow" gives Key::Up, which key_name
  // writes as "Up".
  if (iequals(name, "UpArrow")) return Key::Up;
  if (iequals(name, "DownArrow")) return Key::Down;
  if (iequals(name, "LeftArrow")) return Key::Left;
  if (iequals(name, "RightArrow")) return Key::Right;
  if (iequals(name, "Enter")) return Key::Return;
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0])))
    return Key(int(Key::A) + (std::toupper(static_cast<unsigned char>(name[0])) - 'A'));
  if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) return Key(int(Key::Num0) + (name[0] - '0'));
  // A lone "F" was already taken as the letter. "F12" builds n = 1, then 1 * 10 + 2 = 12, and
  // gives F1 + 11; "F0" and "F13" fall through to nothing.
  if ((name.size() == 2 || name.size() == 3) && (name[0] == 'F' || name[0] == 'f')) {
    int n = 0;
    for (size_t i = 1; i < name.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
      n = n * 10 + (name[i] - '0');
    }
    if (n >= 1 && n <= 12) return Key(int(Key::F1) + n - 1);
  }
  return std::nullopt;
}

// Returns text of static lifetime and never null: Key::Unknown and Key::Count give "Unknown".
const char* key_name(Key key) {
  static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* functions[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  for (const auto& k : kNames)
    if (k.key == key) return k.name;
  if (key >= Key::A && key <= Key::Z) return letters[int(key) - int(Key::A)];
  if (key >= Key::Num0 && key <= Key::Num9) return digits[int(key) - int(Key::Num0)];
  if (key >= Key::F1 && key <= Key::F12) return functions[int(key) - int(Key::F1)];
  return "Unknown";
}

// Opposite sides cancel (1 - 1 = 0), and two keys on the same side still count as 1.
float Input::key_axis(Key negative_a, Key negative_b, Key positive_a, Key positive_b) const {
  const bool neg = held_[size_t(negative_a)] || held_[size_t(negative_b)];
  const bool pos = held_[size_t(positive_a)] || held_[size_t(positive_b)];
  return float(int(pos) - int(neg));
}

bool Input::is_axis_name(std::string_view axis) {
  return axis == "Horizontal" || axis == "Vertical" || axis == "shoot" || axis == "H" || axis == "V";
}

float Input::get_axis(std::string_view axis) const {
  // An override beats keys and devices alike, even when it is 0, and works for a name that is no
  // known axis.
  if (auto it = overrides_.find(axis); it != overrides_.end()) return it->second;
  float value = 0;
  if (axis == "Horizontal") value = key_axis(Key::Left, Key::A, Key::Right, Key::D);
  else if (axis == "Vertical") value = key_axis(Key::Down, Key::S, Key::Up, Key::W);
  else if (axis == "shoot") value = held_[size_t(Key::Space)] ? 1.0f : 0.0f;
  // Keys give exact values; an analogue source only counts where no key is held.
  if (value != 0) return value;
  // The sign survives the comparison: -0.8 from one source beats 0.5 from another. On a tie the
  // source first in map order stays.
  if (auto it = device_axes_.find(axis); it != device_axes_.end())
    for (const auto& [source, v] : it->second)
      if (std::fabs(v) > std::fabs(value)) value = v;
  return std::clamp(value, -1.0f, 1.0f);
}

// Only the KeyDown is queued here; begin_frame queues the matching KeyUp a frame later through
// script_tap_releases_.
void Input::press_key(Key key) {
  script_taps_.push_back(key);
  add_event({InputEvent::Kind::KeyDown, key});
  last_device_ = InputDevice::Keyboard;
}
void Input::hold_key(Key key) {
  // The event goes out only on a change, so holding a key twice gives one KeyDown. Script and
  // device holds are kept apart: release_key leaves get_key true while a device still holds the
  // key.
  if (!script_held_[size_t(key)]) add_event({InputEvent::Kind::KeyDown, key});
  script_held_[size_t(key)] = true;
  last_device_ = InputDevice::Keyboard;
}
void Input::release_key(Key key) {
  if (script_held_[size_t(key)]) add_event({InputEvent::Kind::KeyUp, key});
  script_held_[size_t(key)] = false;
}

// Only the down flag goes; get_key and events() still show the press.
void Input::consume_key_down(Key key) { down_[size_t(key)] = false; }

void Input::set_axis_override(const std::string& axis, float value) {
  if (std::isnan(value)) overrides_.erase(axis);
  else overrides_[axis] = std::clamp(value, -1.0f, 1.0f);
}

void Input::clear_overrides() { overrides_.clear(); }

void Input::device_key(Key key, bool down) {
  // Repeated reports of the same state are dropped, so they make neither events nor fresh presses.
  if (device_held_[size_t(key)] == down) return;
  // The since flag outlives the held state: after a down and an up between two frames the key is
  // no longer held here, yet begin_frame still sees that it was pressed.
  device_held_[size_t(key)] = down;
  (down ? device_pressed_since_ : device_released_since_)[size_t(key)] = true;
  add_event({down ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, key, PointerButton::Left, pointer_});
  if (down) last_device_ = InputDevice::Keyboard;
}
void Input::device_text(const std::string& utf8) {
  text_pending_ += utf8;
  InputEvent e{InputEvent::Kind::Text};
  e.text = utf8;
  add_event(std::move(e));
}
void Input::device_pointer_move(Vec2 position) { pointer_ = position; }
void Input::device_pointer_button(bool down) { device_pointer_button(PointerButton::Left, down); }
void Input::device_pointer_button(PointerButton button, bool down) {
  bool& held = device_buttons_held_[size_t(button)];
  if (held == down) return;
  held = down;
  add_event({down ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp, Key::Unknown, button, pointer_});
  // Only the left button has since flags. A right or middle click quicker than a frame shows in
  // events() but not in button_held().
  if (button != PointerButton::Left) return;
  device_pointer_held_ = down;
  (down ? device_pointer_pressed_since_ : device_pointer_released_since_) = true;
}
void Input::device_scroll(Vec2 steps) {
  if (steps.x == steps.x && steps.y == steps.y) scroll_pending_ += steps;  // NaN never spreads
}

void Input::device_touch(int id, Vec2 position, bool down) {
  auto it = device_touches_.find(id);
  if (down) {
    if (it == device_touches_.end()) last_device_ = InputDevice::Touch;
    Touch& t = device_touches_[id];
    t.began = it == device_touches_.end();
    t.id = id;
    t.position = position;
    t.ended = false;
  } else if (it != device_touches_.end()) {
    it->second.position = position;
    // Only marked here: begin_frame must list the touch as ended once before it erases it. Lifting
    // an unknown id does nothing.
    it->second.ended = true;
  }
}

void Input::device_axis(const std::string& source, const std::string& axis, float value) {
  // The clamp below would let NaN through and turn infinity into full deflection, so both count as
  // rest.
  if (!std::isfinite(value)) value = 0;
  // Each source has its own slot, so one going to rest does not wipe out another that is still
  // pushed.
  device_axes_[axis][source] = std::clamp(value, -1.0f, 1.0f);
  // A game pad's stick past its rest, a trigger or a button; not the on-screen joystick.
  if (source.rfind("pad", 0) == 0 && std::fabs(value) > 0.3f) last_device_ = InputDevice::GamePad;
}

void Input::begin_frame() {
  if (event_pump_) event_pump_();
  // Keys: held = a device or a script holds it, or it is tapped this frame (a device's
  // press already let go again counts as a tap).
  std::array<bool, kKeys> now{};
  // For a quick tap the first frame has now true and held_ false, so down; the next has now false
  // and held_ true, so up.
  for (size_t i = 0; i < kKeys; ++i) now[i] = device_held_[i] || script_held_[i] || device_pressed_since_[i];
  for (Key k : script_taps_) now[size_t(k)] = true;
  for (size_t i = 0; i < kKeys; ++i) {
    // Let go and pressed again between two frames: a fresh press.
    down_[i] = (now[i] && !held_[i]) || (device_pressed_since_[i] && device_released_since_[i] && held_[i]);
    up_[i] = !now[i] && held_[i];
  }
  // A scripted tap is a fresh press even right after another one.
  for (Key k : script_taps_) down_[size_t(k)] = true;
  // What scripts do reaches the event list as the devices' presses do, in the order it
  // was done: a tap goes down now (press_key) and up on the next frame.
  std::vector<InputEvent> scripted;
  // Releases of the previous frame's taps. A key that a device or script holds by now gets no
  // KeyUp. The list must be emptied before this frame's taps are put in it.
  for (Key k : script_tap_releases_)
    if (!device_held_[size_t(k)] && !script_held_[size_t(k)]) scripted.push_back({InputEvent::Kind::KeyUp, k});
  script_tap_releases_.clear();
  for (Key k : script_taps_)
    if (!device_held_[size_t(k)] && !script_held_[size_t(k)]) script_tap_releases_.push_back(k);
  // Must follow the loop above, which finds the edges by comparing with the previous frame's
  // held_.
  held_ = now;
  // A tap lasts one frame: what was tapped is let go on the next frame.
  script_taps_.clear();
  device_pressed_since_ = {};
  device_released_since_ = {};

  // The same rules as for keys, so a click shorter than a frame is still held for one frame.
  const bool pointer_now = device_pointer_held_ || device_pointer_pressed_since_;
  pointer_pressed_ = (pointer_now && !pointer_held_) ||
                     (device_pointer_pressed_since_ && device_pointer_released_since_ && pointer_held_);
  pointer_released_ = !pointer_now && pointer_held_;
  pointer_held_ = pointer_now;
  device_pointer_pressed_since_ = device_pointer_released_since_ = false;
  buttons_held_ = device_buttons_held_;
  // The left button takes the pointer's value, quick clicks included, so that button_held and
  // pointer_held agree.
  buttons_held_[size_t(PointerButton::Left)] = pointer_held_;
  // Scripted releases go first, so a key tapped on two frames in a row reads up, then down.
  events_ = std::move(scripted);
  for (InputEvent& e : pending_events_) events_.push_back(std::move(e));
  pending_events_.clear();

  touches_.clear();
  for (auto it = device_touches_.begin(); it != device_touches_.end();) {
    // Each touch is copied before its flags change. A resting finger is listed every frame even
    // when the device reports nothing new.
    touches_.push_back(it->second);
    it->second.began = false;
    if (it->second.ended) it = device_touches_.erase(it);
    else ++it;
  }
  text_this_frame_ = std::move(text_pending_);
  // A moved-from string has unspecified contents, so it is emptied explicitly before more text is
  // appended.
  text_pending_.clear();
  scroll_this_frame_ = scroll_pending_;
  scroll_pending_ = {};
}

}  // namespace engine
