// Which graphics device this process draws with: the null device (no window, no
// graphics calls: dedicated server, tests, --headless) or OpenGL in a window.
#pragma once

namespace engine {

enum class GraphicsDeviceType { Null, OpenGL };

// Null until a render system has opened a window (and again once it has closed).
GraphicsDeviceType graphics_device_type();

// What the graphics backend has done in this process; every count stays 0 while only
// the null device runs.
struct GraphicsBackendCounters {
  int windows_opened = 0;
  int gl_contexts_created = 0;
  long long frames_presented = 0;
};
const GraphicsBackendCounters& graphics_backend_counters();

}  // namespace engine
