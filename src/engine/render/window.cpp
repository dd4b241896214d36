#include "engine/render/window.h"

#include <SDL.h>

#include <cstdlib>

namespace engine {

bool Window::display_available() {
#ifdef __EMSCRIPTEN__
  return true;  // the page's canvas
#else
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // SDL would otherwise try the console's frame buffer, which a game should never grab
  // by surprise.
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
#endif
}

// width and height keep the caller's values when SDL gives no answer. A size of zero or less is
// written but still returns false, so use them only after true.
bool Window::display_limit(bool fullscreen, int& width, int& height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  bool known = false;
  if (fullscreen) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) width = mode.w, height = mode.h, known = true;
  } else {
    SDL_Rect area;
    if (SDL_GetDisplayUsableBounds(0, &area) == 0) width = area.w, height = area.h, known = true;
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return known && width > 0 && height > 0;
}

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height, bool fullscreen,
                                     std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = std::string("no video device (") + SDL_GetError() + ")";
    return nullptr;
  }
#ifdef __EMSCRIPTEN__
  // WebGL 2, opaque (the page must not show through where the frame's alpha is below 1).
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  const char* const context_name = "WebGL 2";
  // The canvas is drawn at the page's own pixel size: phones' device pixels would cost
  // several times the fill for little to see.
  const Uint32 highdpi = 0;
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  const char* const context_name = "OpenGL 3.3 core";
  const Uint32 highdpi = SDL_WINDOW_ALLOW_HIGHDPI;
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The frame is drawn off screen (with its own depth and samples) and copied in.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | highdpi;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!window) {
    error = std::string("cannot create the window (") + SDL_GetError() + ")";
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_GLContext context = SDL_GL_CreateContext(window);
  if (!context) {
    error = std::string("no ") + context_name + " context (" + SDL_GetError() + ")";
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  SDL_GL_MakeCurrent(window, context);
  return std::unique_ptr<Window>(new Window(window, context));
}

Window::~Window() {
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

void Window::swap() { SDL_GL_SwapWindow(window_); }

void Window::set_vsync(int count) {
#ifdef __EMSCRIPTEN__
  // The browser paces every frame to its animation frames; SDL would otherwise switch the
  // page's loop to timers that spin as fast as they can.
  (void)count;
#else
  // Not every driver can skip refreshes; fall back to every refresh.
  if (SDL_GL_SetSwapInterval(count) != 0 && count > 1) SDL_GL_SetSwapInterval(1);
#endif
}

// Drawable size is in pixels, window size in screen coordinates. On a display scaled by 2, an 800
// x 600 window can have a 1600 x 1200 drawable.
void Window::drawable_size(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }
void Window::window_size(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

// SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this holds for either
// kind of full screen.
bool Window::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

void Window::set_fullscreen(bool fullscreen) { SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0); }

void Window::resize(int width, int height) { SDL_SetWindowSize(window_, width, height); }

std::uint32_t Window::id() const { return SDL_GetWindowID(window_); }

}  // namespace engine
