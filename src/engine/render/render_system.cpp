#include "engine/render/render_system.h"

#include <SDL.h>
#include <stb_image_write.h>

#include <chrono>
#include <ctime>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/internal/json.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/input/sdl_input.h"
#include "engine/render/frame.h"
#include "engine/render/frame_builder.h"
#include "engine/render/gl_device.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/overlay.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/terrain_data.h"
#include "engine/render/window.h"

namespace engine {

namespace {

// Each engine draws with its own device (a windowed client beside a headless server).
struct GraphicsDevice {
  GraphicsDeviceType type = GraphicsDeviceType::Null;
  GraphicsBackendCounters counters;
};

}  // namespace

GraphicsDeviceType graphics_device_type() {
  return Engine::current_local<GraphicsDevice>().type;
}
const GraphicsBackendCounters& graphics_backend_counters(Engine& engine) { return engine.local<GraphicsDevice>().counters; }

void register_render_assets(Assets& assets) {
  assets.register_kind(Mesh::kKind, [](Assets&, const JsonNode& spec, std::string& error) -> AssetRef {
    return meshes::from_spec(spec, error);
  });
  assets.register_kind(TerrainData::kKind, [](Assets& a, const JsonNode& spec, std::string& error) -> AssetRef {
    return TerrainData::from_spec(spec, a.root().string(), error);
  });
}

RenderSystem::RenderSystem(Engine& engine, RenderOptions options)
    : engine_(engine),
      options_(std::move(options)),
      world_(std::make_unique<RenderWorld>()),
      builder_(std::make_unique<FrameBuilder>()),
      packet_(std::make_unique<FramePacket>()),
      alive_(std::make_shared<bool>(true)) {
  register_render_assets(engine.assets());
  if (!engine.headless()) open_window();
  if (!device_) device_ = std::make_unique<NullDevice>();
}

void RenderSystem::open_window() {
  auto fail = [&](const std::string& why) {
    if (options_.window_required) {
      error_ = "Cannot open the game window: " + why + ". Run with --headless to play without graphics.";
      log_error(error_);
    } else {
      log_info("Running without graphics: " + why);
    }
  };
  if (!Window::display_available()) {
    fail("no display found (DISPLAY is not set)");
    return;
  }
  std::string error;
  fit_resolution_to_display();
  const ScreenState& s = Screen::state();
  windowed_width_ = s.width;
  windowed_height_ = s.height;
  auto window = Window::open(options_.title, s.width, s.height, s.fullscreen, error);
  if (!window) {
    fail(error);
    return;
  }
  auto& counters = engine_.local<GraphicsDevice>().counters;
  ++counters.windows_opened;
  ++counters.gl_contexts_created;
  auto device = make_gl_device(*window, error);
  if (!device) {
    fail("the graphics driver cannot run the renderer (" + error + ")");
    return;
  }
  window_ = std::move(window);
  device_ = std::move(device);
  engine_.local<GraphicsDevice>().type = GraphicsDeviceType::OpenGL;
  follow_window_ = !s.fullscreen;
  Screen::clear_resolution_change();
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    log_info(std::string("Game controllers are not available: ") + SDL_GetError());
  apply_screen_changes();
}

RenderSystem::~RenderSystem() {
  *alive_ = false;
  feeder_.reset();
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) && window_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  device_.reset();
  if (window_) {
    window_.reset();
    engine_.local<GraphicsDevice>().type = GraphicsDeviceType::Null;
    // The last SDL user lets go of SDL's own global state (its D-Bus connection).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

bool RenderSystem::has_window() const { return window_ != nullptr; }

GraphicsDeviceType RenderSystem::device_type() const {
  return window_ ? GraphicsDeviceType::OpenGL : GraphicsDeviceType::Null;
}

void RenderSystem::update_input_mapping() {
  if (!feeder_ || !window_) return;
  int ww = 0, wh = 0;
  window_->window_size(ww, wh);
  feeder_->set_window_mapping(ww, wh, Screen::width(), Screen::height());
}

void RenderSystem::pump_events() {
  if (!window_) return;
  const std::uint64_t frame = engine_.clock().frame_count();
  if (pumped_frame_ == frame) return;
  pumped_frame_ = frame;
  if (!feeder_) {
    if (Input* input = engine_.system<Input>()) {
      feeder_ = std::make_unique<SdlInputFeeder>(*input);
      std::weak_ptr<bool> alive = alive_;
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
          Screen::state().width = std::max(dw, 1);
          Screen::state().height = std::max(dh, 1);
          if (!window_->fullscreen()) {
            windowed_width_ = dw;
            windowed_height_ = dh;
          }
        }
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) update_input_mapping();
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT) && !e.key.repeat) {
          // Alt+Enter: full screen at the desktop's size, or back to the last window size.
          const bool to_full = !window_->fullscreen();
          follow_window_ = true;
          window_->set_fullscreen(to_full);
          if (!to_full) window_->resize(windowed_width_, windowed_height_);
          Screen::state().fullscreen = to_full;
          continue;  // the game does not see this Return
        }
        break;
      default: break;
    }
    if (feeder_) feeder_->handle(e);
  }
}

// A frame larger than the display is drawn for nobody and can take gigabytes and seconds
// a frame: such a size is cut to what the display shows, with a line saying so.
void RenderSystem::fit_resolution_to_display() {
  ScreenState& s = Screen::state();
  int max_width = 0, max_height = 0;
  if (!Window::display_limit(s.fullscreen, max_width, max_height)) return;
  if (s.width <= max_width && s.height <= max_height) return;
  const int width = std::min(s.width, max_width), height = std::min(s.height, max_height);
  log_info("Resolution " + std::to_string(s.width) + "x" + std::to_string(s.height) + " is larger than the display (" +
           std::to_string(max_width) + "x" + std::to_string(max_height) + "); using " + std::to_string(width) + "x" +
           std::to_string(height));
  s.width = width;
  s.height = height;
}

void RenderSystem::apply_screen_changes() {
  if (!window_) {
    // The null device takes any size at once.
    Screen::clear_resolution_change();
    return;
  }
  if (Screen::resolution_change_pending()) {
    Screen::clear_resolution_change();
    fit_resolution_to_display();
    const ScreenState& s = Screen::state();
    if (s.fullscreen) {
      // Full screen at a set resolution: the frame is drawn at that size and scaled to the display.
      follow_window_ = false;
      if (!window_->fullscreen()) window_->set_fullscreen(true);
    } else {
      follow_window_ = true;
      if (window_->fullscreen()) window_->set_fullscreen(false);
      window_->resize(s.width, s.height);
      windowed_width_ = s.width;
      windowed_height_ = s.height;
    }
    update_input_mapping();
  }
  if (applied_vsync_ != Screen::vsync_count()) {
    applied_vsync_ = Screen::vsync_count();
    device_->set_vsync(applied_vsync_);
  }
}

void RenderSystem::begin_frame() {
  pump_events();
  apply_screen_changes();
}

double RenderSystem::frame_rate() const {
  const int target = Screen::target_frame_rate();
  if (target > 0) return target;
  return window_ ? 0 : 60;
}

double RenderSystem::seconds_to_wait() const { return engine_.clock().remaining_frame_budget(frame_rate()); }

void RenderSystem::render() {
  if (!window_ && !options_.build_frames_without_window) {
    overlay_queue().clear();
    ++stats_.frames;
    return;
  }
  builder_->build(*world_, device_->max_samples(), *packet_, stats_);
  if (window_) {
    device_->draw(*packet_);
    take_key_screenshot();
    device_->present();
    ++engine_.local<GraphicsDevice>().counters.frames_presented;
  }
  engine_.local<OverlayQueue>().clear();
  ++stats_.frames;
}

void RenderSystem::take_key_screenshot() {
  Input* input = engine_.system<Input>();
  if (!input || !input->get_key_down(Key::F12)) return;
  std::filesystem::path folder = engine_.options().profile_dir;
  folder = folder.empty() ? std::filesystem::path("screenshots") : folder / "screenshots";
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::filesystem::path file = folder / (std::string("ironcog-") + stamp + ".png");
  for (int n = 2; std::filesystem::exists(file); ++n) file = folder / (std::string("ironcog-") + stamp + "-" + std::to_string(n) + ".png");
  if (save_screenshot(file)) log_info("Screenshot saved to " + file.string());
}

bool RenderSystem::read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba) {
  return window_ && device_->read_pixels(width, height, rgba);
}

bool RenderSystem::save_screenshot(const std::filesystem::path& file) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  if (!window_) {
    log_error("Cannot take a screenshot without graphics (running headless)");
    return false;
  }
  if (!device_->read_pixels(w, h, rgba)) {
    log_error("Cannot take a screenshot before the first frame is drawn");
    return false;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  if (!stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4)) {
    log_error("Cannot write the screenshot " + file.string());
    return false;
  }
  return true;
}

void RenderSystem::scene_unloading(Scene&) {
  // The scene's components leave the world as they are disabled; nothing is kept.
}

bool save_screenshot(const std::string& file) {
  if (!Engine::has_current()) {
    log_error("Cannot take a screenshot: no engine is running");
    return false;
  }
  auto* system = Engine::current().system<RenderSystem>();
  if (!system) {
    log_error("Cannot take a screenshot: there is no render system");
    return false;
  }
  return system->save_screenshot(file);
}

}  // namespace engine
