// The screen as the game sees it: the window's size in pixels (or the null device's
// virtual size), full screen, and the display choices that survive scene changes:
// resolution, target frame rate, vertical sync. Each engine has its own (Screen::of), so a
// windowed client and a headless server in one process keep theirs apart.
#pragma once

namespace engine {

class Engine;

struct ScreenState {
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  int target_frame_rate = -1;  // -1: no cap beyond vertical sync
  int vsync_count = 1;         // 0 off, 1 every refresh, 2 every other
  bool mobile_platform = false;
};

class Screen {
 public:
  // The engine's screen.
  static Screen& of(Engine& engine);

  int width() const { return state_.width; }
  int height() const { return state_.height; }
  bool fullscreen() const { return state_.fullscreen; }
  // Asks for a resolution; the window follows at the next frame (the null device at once).
  void set_resolution(int width, int height, bool fullscreen);
  int target_frame_rate() const { return state_.target_frame_rate; }
  void set_target_frame_rate(int fps) { state_.target_frame_rate = fps; }
  int vsync_count() const { return state_.vsync_count; }
  void set_vsync_count(int count);
  // True on phones and tablets; never on this desktop build (tests may set it).
  bool is_mobile_platform() const { return state_.mobile_platform; }
  void set_mobile_platform_for_tests(bool mobile) { state_.mobile_platform = mobile; }

  // For the window backend: the size it actually has, and what was asked for.
  ScreenState& state() { return state_; }
  bool resolution_change_pending() const { return resolution_pending_; }
  void clear_resolution_change() { resolution_pending_ = false; }

 private:
  ScreenState state_;
  bool resolution_pending_ = false;
};

}  // namespace engine
