// Rendering speed: the CPU cost of turning a level-sized scene into a frame (the null
// device: culling, light ranking, shadow cascades, batching), the same with OpenGL
// submission, and frames per second at 1280 x 720 for each quality preset (the last
// two need a display; they are skipped without one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/render/quality.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/render/render_scene.h"
#include "support/report.h"

// Builds one crowded level per Bench, applies a quality preset to its camera, and times either the
// render call alone or whole engine frames. The two submission benchmarks use preset 5 and differ
// in whether a window is asked for. The frame rate benchmark goes through all five presets on one
// shared Bench, so settings that a preset does not write carry over from the one before.
IRONCOG_BENCH_ABOUT("Rendering",
                    "Building a level-sized frame on the null device: culling, light ranking, four shadow cascades and instanced batching. Goal: within 2 ms of CPU.");


using namespace engine;

namespace {

// Entries are stored in order of `number`, so preset n is kPresets[n - 1], and kPresets[4] is
// preset 5 with four cascades and a 200 shadow distance.
struct Preset {
  int number;
  float shadow_distance;
  int cascades;  // 0: leave as it is
  int anti_aliasing, pixel_lights;
  float far_clip;
};

// What the game's quality presets set (the level controller's table).
const Preset kPresets[] = {
    {1, 0, 0, 0, 0, 80}, {2, 0, 0, 0, 1, 90}, {3, 0, 0, 0, 1, 150}, {4, 0, 0, 1, 3, 300}, {5, 200, 4, 2, 4, 2000},
};

struct Bench {
  std::unique_ptr<Engine> engine;
  RenderSystem* render = nullptr;
  render_test::TestLevel level;

  // The systems are added before the level is built, and two full frames run at the end, so
  // first-frame work stays out of the timings.
  explicit Bench(bool window) {
    register_render_classes();
    log_set_stderr(false);
    EngineOptions o;
    o.headless = !window;
    o.clock_mode = Clock::Mode::Virtual;
    engine = std::make_unique<Engine>(o);
    engine->add_system(std::make_unique<Input>());
    RenderOptions ro;
    ro.build_frames_without_window = true;  // the submission is what this measures
    render = engine->add_system(std::make_unique<RenderSystem>(*engine, ro));
    Screen::of(*engine).set_resolution(1280, 720, false);
    // With vsync on, the frame rate would be held to the display's refresh.
    Screen::of(*engine).set_vsync_count(0);
    level = render_test::build_crowded_level(engine->scene());
    engine->run_frames(2);
  }
};

// Quality settings belong to the camera's engine, the far plane to the camera itself.
void apply(const Preset& p, Camera& camera) {
  auto& q = QualitySettings::of(camera.engine());
  q.shadow_distance = p.shadow_distance;
  if (p.cascades) q.shadow_cascades = p.cascades;
  q.anti_aliasing = p.anti_aliasing;
  q.pixel_light_count = p.pixel_lights;
  camera.far_clip_plane = p.far_clip;
}

void BM_SubmitLevelFrame(benchmark::State& state) {
  Bench b(false);
  apply(kPresets[4], *b.level.camera->get_component<Camera>());
  for (auto _ : state) b.render->render();
  const auto& s = b.render->stats();
  state.counters["batches"] = s.batches;
  state.counters["instances"] = s.instances;
  state.counters["triangles"] = double(s.triangles);
}
BENCHMARK(BM_SubmitLevelFrame)->Unit(benchmark::kMillisecond);

// A DISPLAY that is set but empty counts as no display.
bool have_display() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

void BM_SubmitLevelFrameOpenGL(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  Bench b(true);
  // A display can be named and still give no window, so this is checked again once the engine is
  // built.
  if (!b.render->has_window()) {
    state.SkipWithError("no window");
    return;
  }
  apply(kPresets[4], *b.level.camera->get_component<Camera>());
  for (auto _ : state) b.render->render();
}
BENCHMARK(BM_SubmitLevelFrameOpenGL)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FramesPerSecondAtPreset(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  // Static, because the library may call this function several times per preset while it looks for
  // an iteration count.
  static std::unique_ptr<Bench> shared;  // one window for every preset
  if (!shared) shared = std::make_unique<Bench>(true);
  Bench& b = *shared;
  if (!b.render->has_window()) {
    state.SkipWithError("no window");
    return;
  }
  const Preset& p = kPresets[state.range(0) - 1];
  apply(p, *b.level.camera->get_component<Camera>());
  // Lets the new settings take effect before timing starts.
  b.engine->run_frames(3);
  for (auto _ : state) b.engine->run_frame();
  // The rate divides by elapsed wall time: 120 frames in 2 s give 60.
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  // Runs after the timed loop, so writing the picture does not lower the frame rate.
  if (const char* dir = std::getenv("IRONCOG_BENCH_SCREENSHOTS")) {
    std::filesystem::create_directories(dir);
    b.render->save_screenshot(std::filesystem::path(dir) / ("preset_" + std::to_string(p.number) + ".png"));
  }
}
BENCHMARK(BM_FramesPerSecondAtPreset)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
