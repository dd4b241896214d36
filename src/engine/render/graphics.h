// Which graphics device an engine draws with: the null device (no window, no graphics
// calls: dedicated server, tests, --headless) or OpenGL in a window.
#pragma once

namespace engine {

class Engine;

enum class GraphicsDeviceType { Null, OpenGL };

// The engine's: null until its render system has opened a window (and again once it has
// closed).
GraphicsDeviceType graphics_device_type(Engine& engine);

// What an engine's graphics backend has done; every count stays 0 while only the null
// device runs.
struct GraphicsBackendCounters {
  int windows_opened = 0;
  int gl_contexts_created = 0;
  long long frames_presented = 0;
};
const GraphicsBackendCounters& graphics_backend_counters(Engine& engine);

}  // namespace engine
