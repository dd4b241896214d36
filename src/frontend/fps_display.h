// A frame-time read-out in the screen's top-left corner ("16.7 ms (60 fps)"), smoothed
// over the last frames; drawn as an immediate-mode label.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace frontend {

class FPSDisplay final : public engine::Behaviour {
 public:
  float deltaTime = 0;  // smoothed frame time in seconds

  void on_frame() override;
  void on_gui() override;

  static void describe(engine::ClassBuilder<FPSDisplay>& c);
};

// "16.7 ms (60 fps)": milliseconds with one decimal, frames per second with none.
std::string format_frame_time(float seconds);

// The read-out's font size in pixels on a screen `screen_height` pixels high (2h / 50).
inline int frame_time_font_size(int screen_height) { return screen_height * 2 / 50; }

}  // namespace frontend
