// Player input: named axes ("Horizontal", "Vertical", "shoot" from arrows, WASD and
// Space; keys give exactly -1, 0 or +1), keys pressed this frame, the pointer and
// touches, typed text, the on-screen joystick's "H" and "V", and scripted input for the
// console. Devices (the window, game pads, the joystick widget) feed it; game code
// only reads it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/system.h"
#include "engine/math/vec.h"

namespace engine {

enum class Key : std::uint8_t {
  Unknown,
  Escape, Return, Space, Backspace, Delete, Tab, Home, End,
  Up, Down, Left, Right,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

// "Escape", "Return", "Space", "Up"/"UpArrow", "A".."Z", "F1".."F12", ... (case-insensitive).
std::optional<Key> key_from_name(std::string_view name);
const char* key_name(Key key);

// The kind of device the player used last (the on-screen controls follow it).
enum class InputDevice { None, Touch, Keyboard, GamePad };

// The mouse's buttons; the left one is the pointer that widgets and the level read.
enum class PointerButton : std::uint8_t { Left, Right, Middle };

// One press, release or piece of typed text, in the order the devices reported them
// between two frames (an editor reads them in turn, so that clicks and taps quicker than
// a frame are never lost).
struct InputEvent {
  enum class Kind : std::uint8_t { KeyDown, KeyUp, PointerDown, PointerUp, Text };
  Kind kind = Kind::KeyDown;
  Key key = Key::Unknown;                     // KeyDown, KeyUp
  PointerButton button = PointerButton::Left;  // PointerDown, PointerUp
  Vec2 position;                              // the pointer where it happened
  std::string text;                           // Text: UTF-8
};

struct Touch {
  int id = 0;
  Vec2 position;  // pixels, origin at the bottom-left of the window
  bool began = false, ended = false;
};

class Input final : public System {
 public:
  const char* name() const override { return "input"; }

  // ---- what game code reads ----------------------------------------------------------
  float get_axis(std::string_view axis) const;
  // The axes there are: "Horizontal", "Vertical", "shoot" (keys and pads) and the
  // on-screen joystick's or a pad stick's "H" and "V".
  static bool is_axis_name(std::string_view axis);
  // A key pressed and let go again between two frames counts as held for one frame
  // (down this frame, up the next); the same goes for the pointer.
  bool get_key(Key key) const { return held_[size_t(key)]; }
  bool get_key_down(Key key) const { return down_[size_t(key)]; }
  bool get_key_up(Key key) const { return up_[size_t(key)]; }
  Vec2 pointer_position() const { return pointer_; }
  bool pointer_held() const { return pointer_held_; }
  bool pointer_pressed() const { return pointer_pressed_; }    // went down this frame
  bool pointer_released() const { return pointer_released_; }  // went up this frame
  bool button_held(PointerButton b) const { return buttons_held_[size_t(b)]; }
  // Every press, release and typed text of this frame, in order (scripted keys too).
  const std::vector<InputEvent>& events() const { return events_; }
  // Takes back this frame's press of a key from the readers that come after (an editor
  // that keeps Escape for itself while the level plays).
  void consume_key_down(Key key);
  const std::vector<Touch>& touches() const { return touches_; }
  const std::string& text_entered() const { return text_this_frame_; }  // UTF-8 typed this frame
  // Mouse-wheel movement this frame (x right, y away from the user), in wheel steps.
  Vec2 scroll_delta() const { return scroll_this_frame_; }
  // A key going down, a touch beginning or a game pad's stick, trigger or button set it;
  // the mouse leaves it alone. Scripted keys count as the keyboard.
  InputDevice last_device() const { return last_device_; }

  // ---- scripted input (console) ------------------------------------------------------
  void press_key(Key key);    // down for one frame, then up
  void hold_key(Key key);
  void release_key(Key key);
  // Holds an axis at a value until set again; NaN removes the hold.
  void set_axis_override(const std::string& axis, float value);
  void clear_overrides();

  // ---- devices ------------------------------------------------------------------------
  void device_key(Key key, bool down);
  void device_text(const std::string& utf8);
  void device_pointer_move(Vec2 position);
  void device_pointer_button(bool down);  // the left button
  void device_pointer_button(PointerButton button, bool down);
  void device_scroll(Vec2 steps);
  void device_touch(int id, Vec2 position, bool down);
  // Analogue sources by axis name ("H", "V" from the on-screen joystick or a game pad's
  // left stick, "shoot" from a trigger); the largest magnitude wins.
  void device_axis(const std::string& source, const std::string& axis, float value);

  // The window's event pump runs first thing in begin_frame, so that what the devices
  // report this frame counts this frame (whatever order the systems were added in).
  void set_event_pump(std::function<void()> pump) { event_pump_ = std::move(pump); }

  void begin_frame() override;

 private:
  static constexpr size_t kKeys = size_t(Key::Count);
  float key_axis(Key negative_a, Key negative_b, Key positive_a, Key positive_b) const;

  std::array<bool, kKeys> held_{}, down_{}, up_{};
  void add_event(InputEvent e) { pending_events_.push_back(std::move(e)); }

  std::array<bool, kKeys> device_held_{}, script_held_{};
  // Pressed or let go by a device since the last frame (a tap may be over already).
  std::array<bool, kKeys> device_pressed_since_{}, device_released_since_{};
  std::vector<Key> script_taps_, script_tap_releases_;
  std::map<std::string, float, std::less<>> overrides_;
  std::map<std::string, std::map<std::string, float>, std::less<>> device_axes_;  // axis -> source -> value
  Vec2 pointer_;
  bool pointer_held_ = false, pointer_pressed_ = false, pointer_released_ = false;
  bool device_pointer_held_ = false;
  bool device_pointer_pressed_since_ = false, device_pointer_released_since_ = false;
  std::array<bool, 3> buttons_held_{}, device_buttons_held_{};
  std::vector<InputEvent> events_, pending_events_;
  std::vector<Touch> touches_;
  std::map<int, Touch> device_touches_;
  std::string text_pending_, text_this_frame_;
  Vec2 scroll_pending_, scroll_this_frame_;
  std::function<void()> event_pump_;
  InputDevice last_device_ = InputDevice::None;
};

}  // namespace engine
