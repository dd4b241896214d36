// The SDL and OpenGL back end of the render system (library engine_render_gl): a window with
// an OpenGL device, its events pumped into Input, and the screen state applied to it. Only the
// full game, the editor and tests that draw link it.
#pragma once

#include "engine/render/display.h"

namespace engine {

// Pass as RenderOptions::display to draw in a window when the engine is not headless.
const DisplayBackend& gl_display();

}  // namespace engine
