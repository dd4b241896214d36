// The game window: an SDL window with an OpenGL 3.3 core context, or in a browser the
// page's canvas with WebGL 2 (internal to the render module; nothing outside it sees SDL).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct SDL_Window;

namespace engine {

class Window {
 public:
  // False when this process has no display to open a window on (no X11 or Wayland).
  static bool display_available();
  // The largest frame the first display shows: its usable area for a window, its whole
  // mode in full screen. False when the display cannot tell.
  static bool display_limit(bool fullscreen, int& width, int& height);
  // Opens the window and makes its context current; null with `error` set on failure.
  static std::unique_ptr<Window> open(const std::string& title, int width, int height, bool fullscreen,
                                      std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void swap();
  void set_vsync(int count);
  void drawable_size(int& width, int& height) const;
  void window_size(int& width, int& height) const;
  bool fullscreen() const;
  void set_fullscreen(bool fullscreen);
  void resize(int width, int height);
  std::uint32_t id() const;

 private:
  Window(SDL_Window* window, void* context) : window_(window), context_(context) {}
  SDL_Window* window_;
  void* context_;
};

}  // namespace engine
