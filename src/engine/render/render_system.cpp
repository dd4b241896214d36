/*
 * Runs one engine's drawing: opens its display or falls back to a device that draws nothing, then
 * each frame builds a packet from the render world, the screen and quality settings and the
 * overlay queue, and has the device draw and present it. begin_frame() handles window events and
 * screen changes, render() does the drawing. The constructor sets the device pointer on both
 * paths, so render() uses it unchecked. Screenshots are read back from the same device.
 */
#include "engine/render/render_system.h"

#include <stb_image_write.h>

#include <chrono>
#include <ctime>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/internal/json.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/render/frame.h"
#include "engine/render/frame_builder.h"
#include "engine/render/display.h"
#include "engine/render/render_device.h"
#include "engine/render/mesh_generators.h"
#include "engine/render/overlay.h"
#include "engine/render/quality.h"
#include "engine/render/render_world.h"
#include "engine/render/screen.h"
#include "engine/render/terrain_data.h"

namespace engine {

namespace {

// Each engine draws with its own device (a windowed client beside a headless server).
struct GraphicsDevice {
  GraphicsDeviceType type = GraphicsDeviceType::Null;
  GraphicsBackendCounters counters;
};

}  // namespace

GraphicsDeviceType graphics_device_type(Engine& engine) { return engine.local<GraphicsDevice>().type; }
const GraphicsBackendCounters& graphics_backend_counters(Engine& engine) { return engine.local<GraphicsDevice>().counters; }
// One window brings one context, so both counts rise together.
void count_window_opened(Engine& engine) {
  auto& counters = engine.local<GraphicsDevice>().counters;
  ++counters.windows_opened;
  ++counters.gl_contexts_created;
}

void register_render_assets(Assets& assets, bool geometry) {
  assets.register_kind(Mesh::kKind, [geometry](Assets&, const JsonNode& spec, std::string& error) -> AssetRef {
    // A program that never draws keeps no triangles: one empty mesh stands for every one.
    static const auto empty = std::make_shared<Mesh>(std::vector<MeshVertex>{});
    // The spec is not looked at here, so a bad shape raises no error in a program without
    // geometry.
    if (!geometry) return empty;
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
      packet_(std::make_unique<FramePacket>()) {
  register_render_assets(engine.assets(), options_.geometry);
  if (!engine.headless()) open_display();
  // Covers a headless engine as well as a display that failed to open.
  if (!device_) {
    null_device_ = std::make_unique<NullDevice>();
    device_ = null_device_.get();
  }
}

void RenderSystem::open_display() {
  // Stands when no display opener was supplied; otherwise the opener can replace it with its own
  // reason.
  std::string why = "this program has no graphics";
  if (options_.display && options_.display->open) display_ = options_.display->open(engine_, options_, why);
  if (!display_) {
    if (options_.window_required) {
      error_ = "Cannot open the game window: " + why + ". Run with --headless to play without graphics.";
      log_error(error_);
    } else {
      log_info("Running without graphics: " + why);
    }
    return;
  }
  device_ = &display_->device();
  engine_.local<GraphicsDevice>().type = GraphicsDeviceType::OpenGL;
  display_->apply_screen_changes();
}

RenderSystem::~RenderSystem() {
  if (display_) {
    // The pointer came from the display, so it is cleared before the display is destroyed.
    device_ = nullptr;
    display_.reset();
    engine_.local<GraphicsDevice>().type = GraphicsDeviceType::Null;
  }
}

bool RenderSystem::has_window() const { return display_ != nullptr; }

GraphicsDeviceType RenderSystem::device_type() const {
  return display_ ? GraphicsDeviceType::OpenGL : GraphicsDeviceType::Null;
}

void RenderSystem::begin_frame() {
  if (!display_) {
    // The null device takes any size at once.
    Screen::of(engine_).clear_resolution_change();
    return;
  }
  display_->pump_events();
  display_->apply_screen_changes();
}

// A positive target wins. Otherwise the answer is 0 with a display and 60 without one, where a
// frame then has about 16.7 ms.
double RenderSystem::frame_rate() const {
  const int target = Screen::of(engine_).target_frame_rate();
  if (target > 0) return target;
  return display_ ? 0 : 60;
}

double RenderSystem::seconds_to_wait() const { return engine_.clock().remaining_frame_budget(frame_rate()); }

void RenderSystem::render() {
  if (!display_ && !options_.build_frames_without_window) {
    // Emptied even though nothing is drawn, or the batches queued each frame would pile up.
    overlay_queue(engine_).clear();
    ++stats_.frames;
    return;
  }
  builder_->build(*world_, {Screen::of(engine_), QualitySettings::of(engine_), overlay_queue(engine_), device_->max_samples()},
                  *packet_, stats_);
  if (display_) {
    device_->draw(*packet_);
    // Done between drawing and presenting, so that the picture is the frame just drawn.
    take_key_screenshot();
    device_->present();
    ++engine_.local<GraphicsDevice>().counters.frames_presented;
  }
  // Cleared only now, since the builder is handed this queue for the frame.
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
  // The stamp counts whole seconds, so a second picture within the same second gets "-2" and the
  // next "-3" instead of replacing the first.
  for (int n = 2; std::filesystem::exists(file); ++n) file = folder / (std::string("ironcog-") + stamp + "-" + std::to_string(n) + ".png");
  if (save_screenshot(file)) log_info("Screenshot saved to " + file.string());
}

bool RenderSystem::read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba) {
  // Without a display this is false and leaves the arguments untouched.
  return display_ && device_->read_pixels(width, height, rgba);
}

bool RenderSystem::save_screenshot(const std::filesystem::path& file) {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;
  if (!display_) {
    log_error("Cannot take a screenshot without graphics (running headless)");
    return false;
  }
  if (!device_->read_pixels(w, h, rgba)) {
    log_error("Cannot take a screenshot before the first frame is drawn");
    return false;
  }
  // A failure to create the folder is not reported here; it shows when the write below fails.
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Four bytes per pixel and rows without padding, hence the stride of w * 4.
  if (!stbi_write_png(file.string().c_str(), w, h, 4, rgba.data(), w * 4)) {
    log_error("Cannot write the screenshot " + file.string());
    return false;
  }
  return true;
}

void RenderSystem::scene_unloading(Scene&) {
  // The scene's components leave the world as they are disabled; nothing is kept.
}

bool save_screenshot(Engine& engine, const std::string& file) {
  auto* system = engine.system<RenderSystem>();
  if (!system) {
    log_error("Cannot take a screenshot: there is no render system");
    return false;
  }
  return system->save_screenshot(file);
}

}  // namespace engine
