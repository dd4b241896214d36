/*
 * Keeps a running average of the unscaled frame time, updated once per on_frame call, and draws it
 * as milliseconds and frames per second in the top left corner.
 */
#include "frontend/fps_display.h"

#include <cmath>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/immediate.h"

namespace frontend {

std::string format_frame_time(float seconds) {
  // The negated test also catches NaN, and zero never reaches the division below. For 0.0166667
  // the result is "16.7 ms (60 fps)".
  if (!(seconds > 0) || !std::isfinite(seconds)) return "- ms (- fps)";
  // Halves round away from zero, as number formats do.
  const double ms = std::round(double(seconds) * 1000.0 * 10.0) / 10.0;
  const double fps = std::round(1.0 / double(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%.1f ms (%.0f fps)", ms, fps);
  return text;
}

void FPSDisplay::on_frame() {
  const float frame = float(engine().clock().unscaled_frame_time());
  // Moves a tenth of the way to the newest frame: from 0.020, a 0.030 frame gives 0.021.
  deltaTime += (frame - deltaTime) * 0.1f;
}

void FPSDisplay::on_gui() {
  const engine::Screen& screen = engine::Screen::of(engine());
  const int w = screen.width(), h = screen.height();
  const engine::Rect rect(0, 0, float(w), float(h * 2 / 100));
  engine::ui::label(engine(), rect, format_frame_time(deltaTime), frame_time_font_size(h), engine::Color(0, 0, 0.5f, 1),
                    engine::TextAnchor::UpperLeft);
}

void FPSDisplay::describe(engine::ClassBuilder<FPSDisplay>& c) { c.field("deltaTime", &FPSDisplay::deltaTime); }

}  // namespace frontend
