/*
 * Holds the screen state and quality settings shared by the whole process. A resolution request is
 * stored at once together with a flag, and takes effect on a window when the render system sees
 * that flag and clears it. Writes through state() leave the flag alone.
 */
#include "engine/render/screen.h"

#include <algorithm>

#include "engine/render/quality.h"

namespace engine {

namespace {
ScreenState g_state;
bool g_resolution_pending = false;
}  // namespace

ScreenState& Screen::state() { return g_state; }
int Screen::width() { return g_state.width; }
int Screen::height() { return g_state.height; }
bool Screen::fullscreen() { return g_state.fullscreen; }

// Both sides are clamped, so a request for 0 by 20000 is stored as 1 by 16384. The flag goes up
// even when nothing changed.
void Screen::set_resolution(int width, int height, bool fullscreen) {
  g_state.width = std::clamp(width, 1, 16384);
  g_state.height = std::clamp(height, 1, 16384);
  g_state.fullscreen = fullscreen;
  g_resolution_pending = true;
}

bool Screen::resolution_change_pending() { return g_resolution_pending; }
void Screen::clear_resolution_change() { g_resolution_pending = false; }
int Screen::target_frame_rate() { return g_state.target_frame_rate; }
void Screen::set_target_frame_rate(int fps) { g_state.target_frame_rate = fps; }
int Screen::vsync_count() { return g_state.vsync_count; }
void Screen::set_vsync_count(int count) { g_state.vsync_count = std::clamp(count, 0, 4); }
bool Screen::is_mobile_platform() { return g_state.mobile_platform; }
void Screen::set_mobile_platform_for_tests(bool mobile) { g_state.mobile_platform = mobile; }

QualitySettings& QualitySettings::current() {
  static QualitySettings settings;
  return settings;
}

}  // namespace engine
