/*
 * Runs an SDL window as the engine's display, feeding its events to Input and keeping the window
 * and the shared ScreenState in step. Size and mode flow both ways: pump_events writes a resized
 * window's size into the state, and apply_screen_changes pushes a requested resolution, full
 * screen or vsync count out to the window and device. follow_window_ decides whether a window
 * resize may overwrite the frame size. The device is made on an open window, so
 * open_window_display creates the window first and the destructor releases it after the device.
 */
#include "engine/render/window_display.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/render/gl_device.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/window.h"

namespace engine {

namespace {

class WindowDisplay final : public Display {
 public:
  // The window was opened at the state's size, so the pending resolution change is dropped instead
  // of being applied again. Missing controller support is only logged; controllers_ records
  // whether the destructor owes SDL a matching quit.
  WindowDisplay(Engine& engine, std::unique_ptr<Window> window, std::unique_ptr<RenderDevice> device)
      : engine_(engine), window_(std::move(window)), device_(std::move(device)), alive_(std::make_shared<bool>(true)) {
    const ScreenState& s = screen().state();
    windowed_width_ = s.width;
    windowed_height_ = s.height;
    follow_window_ = !s.fullscreen;
    screen().clear_resolution_change();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      log_info(std::string("Game controllers are not available: ") + SDL_GetError());
    else
      controllers_ = true;
  }

  // The order matters: the callback held by Input is disarmed first, the feeder goes before the
  // controller subsystem, and the device goes while its window still exists.
  ~WindowDisplay() override {
    *alive_ = false;
    feeder_.reset();
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    device_.reset();
    window_.reset();
    // The last SDL user lets go of SDL's own global state (its D-Bus connection).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  RenderDevice& device() override { return *device_; }

  void pump_events() override {
    const std::uint64_t frame = engine_.clock().frame_count();
    // Input can also get here through its callback, so only the first call in a frame polls. The
    // counter starts at ~0, which lets frame 0 through.
    if (pumped_frame_ == frame) return;
    pumped_frame_ = frame;
    if (!feeder_) {
      if (Input* input = engine_.system<Input>()) {
        feeder_ = std::make_unique<SdlInputFeeder>(*input);
        std::weak_ptr<bool> alive = alive_;
        // The callback holds the flag weakly, so it does nothing if Input still calls it after
        // this display is gone.
        input->set_event_pump([this, alive] {
          if (auto a = alive.lock(); a && *a) pump_events();
        });
        update_input_mapping();
      }
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      switch (e.type) {
        case SDL_QUIT: engine_.request_quit(0); break;
        case SDL_WINDOWEVENT:
          if (e.window.event == SDL_WINDOWEVENT_CLOSE) engine_.request_quit(0);
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && follow_window_) {
            int dw = 0, dh = 0;
            window_->drawable_size(dw, dh);
            // At least 1 on each side, so that a zero-sized drawable never gives an empty frame.
            screen().state().width = std::max(dw, 1);
            screen().state().height = std::max(dh, 1);
            if (!window_->fullscreen()) {
              windowed_width_ = dw;
              windowed_height_ = dh;
            }
          }
          // Also needed when the frame keeps its own size, because the mapping depends on the
          // window's size too.
          if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_input_mapping();
          break;
        case SDL_KEYDOWN:
          // Key repeats are left out, so holding the keys down switches once and not back and
          // forth.
          if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) {
            // Alt+Enter: full screen at the desktop's size, or back to the last window size.
            const bool to_full = !window_->fullscreen();
            follow_window_ = true;
            window_->set_fullscreen(to_full);
            if (!to_full) window_->resize(windowed_width_, windowed_height_);
            screen().state().fullscreen = to_full;
            continue;  // the game does not see this Return
          }
          break;
        default: break;
      }
      if (feeder_) feeder_->handle(e);
    }
  }

  void apply_screen_changes() override {
    if (screen().resolution_change_pending()) {
      screen().clear_resolution_change();
      fit_resolution_to_display(screen());
      const ScreenState& s = screen().state();
      if (s.fullscreen) {
        // Full screen at a set resolution: the frame is drawn at that size and scaled to the display.
        follow_window_ = false;
        if (!window_->fullscreen()) window_->set_fullscreen(true);
      } else {
        follow_window_ = true;
        // Full screen is left first, so that the resize acts on an ordinary window.
        if (window_->fullscreen()) window_->set_fullscreen(false);
        window_->resize(s.width, s.height);
        windowed_width_ = s.width;
        windowed_height_ = s.height;
      }
      update_input_mapping();
    }
    // applied_vsync_ starts at -1, so a count of 0 or more reaches the device on the first call.
    if (applied_vsync_ != screen().vsync_count()) {
      applied_vsync_ = screen().vsync_count();
      device_->set_vsync(applied_vsync_);
    }
  }

  // A frame larger than the display is drawn for nobody and can take gigabytes and seconds
  // a frame: such a size is cut to what the display shows, with a line saying so.
  static void fit_resolution_to_display(Screen& screen) {
    ScreenState& s = screen.state();
    int max_width = 0, max_height = 0;
    if (!Window::display_limit(s.fullscreen, max_width, max_height)) return;
    if (s.width <= max_width && s.height <= max_height) return;
    // Each side is cut on its own, so the shape can change: 5000x1000 on a 1920x1080 display
    // becomes 1920x1000.
    const int width = std::min(s.width, max_width), height = std::min(s.height, max_height);
    log_info("Resolution " + std::to_string(s.width) + "x" + std::to_string(s.height) + " is larger than the display (" +
             std::to_string(max_width) + "x" + std::to_string(max_height) + "); using " + std::to_string(width) + "x" +
             std::to_string(height));
    s.width = width;
    s.height = height;
  }

 private:
  Screen& screen() { return Screen::of(engine_); }
  // Window and frame sizes differ on high-DPI displays and at a set full-screen resolution, so the
  // feeder gets both. Until a feeder exists this does nothing; pump_events calls it right after
  // making one.
  void update_input_mapping() {
    if (!feeder_) return;
    int ww = 0, wh = 0;
    window_->window_size(ww, wh);
    feeder_->set_window_mapping(ww, wh, screen().width(), screen().height());
  }

  Engine& engine_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<RenderDevice> device_;
  std::unique_ptr<SdlInputFeeder> feeder_;
  std::shared_ptr<bool> alive_;  // the event pump handed to Input checks it
  std::uint64_t pumped_frame_ = ~0ull;
  int applied_vsync_ = -1;
  bool follow_window_ = true;  // the frame takes the window's size (not a set full-screen resolution)
  bool controllers_ = false;
  int windowed_width_ = 1280, windowed_height_ = 720;
};

std::unique_ptr<Display> open_window_display(Engine& engine, const RenderOptions& options, std::string& why) {
  if (!Window::display_available()) {
    why = "no display found (DISPLAY is not set)";
    return nullptr;
  }
  // Cut before the window is opened, so that `s` below already holds the reduced size.
  WindowDisplay::fit_resolution_to_display(Screen::of(engine));
  const ScreenState& s = Screen::of(engine).state();
  std::string error;
  auto window = Window::open(options.title, s.width, s.height, s.fullscreen, error);
  if (!window) {
    why = error;
    return nullptr;
  }
  count_window_opened(engine);
  auto device = make_gl_device(*window, error);
  if (!device) {
    why = "the graphics driver cannot run the renderer (" + error + ")";
    return nullptr;
  }
  return std::make_unique<WindowDisplay>(engine, std::move(window), std::move(device));
}

}  // namespace

const DisplayBackend& gl_display() {
  static const DisplayBackend backend{open_window_display};
  return backend;
}

}  // namespace engine
