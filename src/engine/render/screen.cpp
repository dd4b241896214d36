#include "engine/render/screen.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/render/quality.h"

namespace engine {

namespace {
// Each engine's display choices: a windowed client and a headless server in one process
// keep their own.
struct DisplayChoices {
  ScreenState state;
  bool resolution_pending = false;
  QualitySettings quality;
};
DisplayChoices& display() { return Engine::current_local<DisplayChoices>(); }
}  // namespace

ScreenState& Screen::state() { return display().state; }
int Screen::width() { return state().width; }
int Screen::height() { return state().height; }
bool Screen::fullscreen() { return state().fullscreen; }

void Screen::set_resolution(int width, int height, bool fullscreen) {
  ScreenState& s = state();
  s.width = std::clamp(width, 1, 16384);
  s.height = std::clamp(height, 1, 16384);
  s.fullscreen = fullscreen;
  display().resolution_pending = true;
}

bool Screen::resolution_change_pending() { return display().resolution_pending; }
void Screen::clear_resolution_change() { display().resolution_pending = false; }
int Screen::target_frame_rate() { return state().target_frame_rate; }
void Screen::set_target_frame_rate(int fps) { state().target_frame_rate = fps; }
int Screen::vsync_count() { return state().vsync_count; }
void Screen::set_vsync_count(int count) { state().vsync_count = std::clamp(count, 0, 4); }
bool Screen::is_mobile_platform() { return state().mobile_platform; }
void Screen::set_mobile_platform_for_tests(bool mobile) { state().mobile_platform = mobile; }

QualitySettings& QualitySettings::current() { return display().quality; }

}  // namespace engine
