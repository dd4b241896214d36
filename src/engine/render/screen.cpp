/*
 * Clamps what the game asks of the screen before storing it in the engine's own state: a width of
 * 0 becomes 1, a vertical sync count of 9 becomes 4.
 */
#include "engine/render/screen.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/render/quality.h"

namespace engine {

Screen& Screen::of(Engine& engine) { return engine.local<Screen>(); }

void Screen::set_resolution(int width, int height, bool fullscreen) {
  state_.width = std::clamp(width, 1, 16384);
  state_.height = std::clamp(height, 1, 16384);
  state_.fullscreen = fullscreen;
  // Stays set until clear_resolution_change() is called.
  resolution_pending_ = true;
}

void Screen::set_vsync_count(int count) { state_.vsync_count = std::clamp(count, 0, 4); }

QualitySettings& QualitySettings::of(Engine& engine) { return engine.local<QualitySettings>(); }

}  // namespace engine
