// The screen as the game sees it: the window's size in pixels (or the null device's
// virtual size), full screen, and the display choices that survive scene changes:
// resolution, target frame rate, vertical sync. Each engine has its own; the static
// functions act on the engine current on this thread.
#pragma once

namespace engine {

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
  static int width();
  static int height();
  static bool fullscreen();
  // Asks for a resolution; the window follows at the next frame (the null device at once).
  static void set_resolution(int width, int height, bool fullscreen);
  static int target_frame_rate();
  static void set_target_frame_rate(int fps);
  static int vsync_count();
  static void set_vsync_count(int count);
  // True on phones and tablets; never on this desktop build (tests may set it).
  static bool is_mobile_platform();
  static void set_mobile_platform_for_tests(bool mobile);

  // For the window backend: the size it actually has, and what was asked for.
  static ScreenState& state();
  static bool resolution_change_pending();
  static void clear_resolution_change();
};

}  // namespace engine
