// What the render system draws into when it has graphics: a window with its device. The
// back end (SDL and OpenGL, library engine_render_gl) implements it; a program that links no
// back end (the dedicated server) draws with the null device and names no window library.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Engine;
class RenderDevice;
struct RenderOptions;

class Display {
 public:
  virtual ~Display() = default;
  virtual RenderDevice& device() = 0;
  // The window's events into Input (the back end hands Input this pump, so input is never a
  // frame late); closing the window asks the engine to quit.
  virtual void pump_events() = 0;
  // Follows the screen state: resolution, full screen, vertical sync.
  virtual void apply_screen_changes() = 0;
};

// Opens a display for an engine, or returns nothing with `why` set (no display, a driver that
// cannot run the renderer).
struct DisplayBackend {
  std::unique_ptr<Display> (*open)(Engine& engine, const RenderOptions& options, std::string& why) = nullptr;
};

// For back ends: counts a window and its context in the engine's graphics_backend_counters().
void count_window_opened(Engine& engine);

}  // namespace engine
