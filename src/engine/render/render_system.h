// The render system: turns the scene's cameras, meshes, lights, terrain, particles and text
// into frames, draws them with the 2D overlay on top through its display's device (or the null
// device), follows the quality settings, and takes PNG screenshots. The window, its events and
// the screen state are the display back end's (RenderOptions::display, engine_render_gl).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/system.h"
#include "engine/render/graphics.h"

namespace engine {

class Engine;
class RenderWorld;
class RenderDevice;
class Display;
struct DisplayBackend;
class FrameBuilder;
struct FramePacket;

struct RenderOptions {
  // The player asked for a window (a display option on the command line): failing to
  // open one is then an error instead of a quiet fall-back to the null device.
  bool window_required = false;
  // Without a window nothing is drawn; building the frames anyway (culling, batching)
  // serves tests and benchmarks that check what would be drawn.
  bool build_frames_without_window = false;
  std::string title = "Ironcog";
  // Where to draw when the engine is not headless (engine::gl_display()); without one the
  // system draws with the null device, and a required window is an error.
  const DisplayBackend* display = nullptr;
  // False for a program that never draws (the dedicated server): meshes are empty, so no
  // triangles are made or kept.
  bool geometry = true;
};

// What the last frame held, for tests, benchmarks and the frame-time display.
struct RenderStats {
  std::uint64_t frames = 0;
  int views = 0;           // cameras drawn
  int batches = 0;         // instanced draws, shadow passes included
  int instances = 0;       // objects drawn, shadow passes included
  long long triangles = 0; // submitted, shadow passes included
  int shadow_cascades = 0;
  int pixel_lights = 0;    // of the first view, the main light included
  int vertex_lights = 0;
  int particles = 0;
  int overlay_triangles = 0;
};

class RenderSystem final : public System {
 public:
  RenderSystem(Engine& engine, RenderOptions options = {});
  ~RenderSystem() override;
  RenderSystem(const RenderSystem&) = delete;
  RenderSystem& operator=(const RenderSystem&) = delete;

  const char* name() const override { return "render"; }

  // False when a window was required and could not be opened; error() says why (and
  // suggests --headless). The app then ends with exit code 2.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool has_window() const;
  GraphicsDeviceType device_type() const;

  // The frames per second the engine's paced loop should keep: the screen's target frame
  // rate; without one 0 with a window (vertical sync paces it) and 60 on the null device,
  // so that a server does not spin a core.
  double frame_rate() const;
  // How long to sleep after this frame to keep that rate.
  double seconds_to_wait() const;

  // Writes the last drawn frame (with the overlay) as a PNG. False, with an error line,
  // on the null device or when the file cannot be written.
  bool save_screenshot(const std::filesystem::path& file);
  // The last drawn frame as RGBA rows from the top; false on the null device.
  bool read_pixels(int& width, int& height, std::vector<std::uint8_t>& rgba);

  const RenderStats& stats() const { return stats_; }
  // The last frame built (for tests: what each view would draw).
  const FramePacket& last_frame() const { return *packet_; }
  RenderWorld& world() { return *world_; }

  void begin_frame() override;
  void render() override;
  void scene_unloading(Scene& scene) override;

 private:
  void open_display();
  void take_key_screenshot();

  Engine& engine_;
  RenderOptions options_;
  std::string error_;
  std::unique_ptr<RenderWorld> world_;
  std::unique_ptr<Display> display_;
  std::unique_ptr<RenderDevice> null_device_;
  RenderDevice* device_ = nullptr;  // the display's, or the null device
  std::unique_ptr<FrameBuilder> builder_;
  std::unique_ptr<FramePacket> packet_;
  RenderStats stats_;
};

// For the console's "screenshot FILE.png": saves through the engine's render system;
// false (with an error line) when there is none or it has no window.
bool save_screenshot(Engine& engine, const std::string& file);

// Registers Camera, MeshRenderer, Light, RenderSettings, Terrain, ParticleEffect,
// TextMesh and BlurEffect with the class registry (once per process).
void register_render_classes();

class Assets;
// The asset kinds "Mesh" and "TerrainData" on one engine's asset cache; the render
// system does this itself, tests without one may call it.
void register_render_assets(Assets& assets, bool geometry = true);

}  // namespace engine
