// Feeds SDL's events into Input: keys, typed text, the mouse as the pointer, touches,
// and game controllers (left stick -> "H"/"V", A button and right trigger -> "shoot",
// D-pad -> "Horizontal"/"Vertical", Start and B -> Escape). Used by the window, which
// owns the event pump; only the render and input modules include this header.
#pragma once

#include <map>
#include <string>

#include "engine/input/input.h"

union SDL_Event;
struct _SDL_GameController;

namespace engine {

class SdlInputFeeder {
 public:
  // Opens the game controllers already plugged in (needs SDL's game-controller subsystem).
  explicit SdlInputFeeder(Input& input);
  ~SdlInputFeeder();
  SdlInputFeeder(const SdlInputFeeder&) = delete;
  SdlInputFeeder& operator=(const SdlInputFeeder&) = delete;

  // Window pixels (origin top-left) to screen pixels (origin bottom-left): the frame
  // may be drawn at another size than the window's and scaled.
  void set_window_mapping(int window_width, int window_height, int screen_width, int screen_height);
  void handle(const SDL_Event& event);
  int controller_count() const { return int(controllers_.size()); }

 private:
  void controller_added(int device_index);
  void controller_removed(int instance_id);
  Vec2 to_screen(float window_x, float window_y) const;

  Input& input_;
  std::map<int, _SDL_GameController*> controllers_;  // by joystick instance id
  float scale_x_ = 1, scale_y_ = 1;
  int window_width_ = 1280, window_height_ = 720;
};

// A stick axis reading (-32768..32767) as -1..1 with a dead zone around the middle.
float stick_axis_value(int raw, float dead_zone = 0.15f);
// A trigger reading (0..32767) as 0..1.
float trigger_axis_value(int raw);
// The engine's key for an SDL scancode (Key::Unknown for keys the game does not use).
Key key_from_scancode(int scancode);

}  // namespace engine
