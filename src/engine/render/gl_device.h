// The OpenGL 3.3 backend (OpenGL ES 3.0, WebGL 2, in a browser): draws FramePackets into
// off-screen targets (with MSAA when asked), adds the overlay, and copies the result into
// the window.
#pragma once

#include <memory>
#include <string>

#include "engine/render/render_device.h"

namespace engine {

class Window;

// Null with `error` set when the context cannot run the renderer (shaders that do not build).
std::unique_ptr<RenderDevice> make_gl_device(Window& window, std::string& error);

}  // namespace engine
