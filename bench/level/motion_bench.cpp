// How smoothly the player's tank moves on screen: the tank drives steadily across the
// first level on the virtual clock at a set frame rate, and each drawn frame records where
// the tank and the follow camera are drawn, with bodies drawn between their last two
// physics steps and without (at their last step). Deterministic: the same figures on every
// machine and every run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/system.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/physics/physics_system.h"
#include "level/game_control.h"
#include "level/player.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT(
    "Motion on screen",
    "The player's tank drives straight ahead at full thrust across 1-Hills (its enemies taken out, so that nothing "
    "stops it) on the virtual clock at 60 and at 144 frames a second; for 4 s after 2 s of speeding up, every drawn "
    "frame records where the tank and the follow camera are drawn. Physics steps 50 times a second: bodies drawn at "
    "their last step (interpolation 0) against bodies drawn between their last two steps (interpolation 1). Still: "
    "frames in which the tank moves less than a hundredth of its mean step. Largest step against the median and "
    "against the mean (the steady step; the median is 0 when most frames stand still). Jerk: the largest change from "
    "one frame's step to the next, against the mean step; the simulation's own jerk, the same measure over its "
    "physics steps, is what the hills give the tank. View judder: the largest change in how far the tank moves on "
    "screen (in the camera's frame) from one frame to the next. Goals: no still frame while the tank moves, and a "
    "jerk no larger than the simulation's own.");

namespace {

using engine::Vec3;

// Samples what the frame draws: added after the render system, it reads the transforms
// in the drawing phase, as the renderer has just read them.
class DrawnFrames final : public engine::System {
 public:
  const char* name() const override { return "drawn frames"; }
  void render() override {
    if (!recording) return;
    tank.push_back(find("/Player"));
    camera.push_back(find("/PlayerCamera"));
    if (const engine::GameObject* c = engine::find_path("/PlayerCamera"))
      in_view.push_back(c->transform().inverse_transform_point(tank.back()));
  }
  // The simulation's own steps, for reference: its judder is the tank's, not the drawing's.
  void physics_step(double) override {
    if (recording) simulated.push_back(find("/Player"));
  }
  bool recording = false;
  std::vector<Vec3> tank, camera, simulated;
  std::vector<Vec3> in_view;  // the tank in the camera's frame: where it is on screen

 private:
  static Vec3 find(const char* path) {
    const engine::GameObject* o = engine::find_path(path);
    return o ? o->transform().position() : Vec3();
  }
};

struct Smoothness {
  double still_share = 0;  // frames in which it did not move
  double median = 0, largest = 0, mean = 0;
  double jerk = 0;         // the largest change from one step to the next, against the mean step
};

// A frame "does not move" when it moves less than a hundredth of the steady step.
Smoothness measure(const std::vector<Vec3>& drawn) {
  std::vector<double> steps;
  for (std::size_t i = 1; i < drawn.size(); ++i) steps.push_back(Vec3::distance(drawn[i], drawn[i - 1]));
  Smoothness s;
  if (steps.empty()) return s;
  double total = 0;
  for (double d : steps) {
    total += d;
    s.largest = std::max(s.largest, d);
  }
  s.mean = total / double(steps.size());
  s.still_share = double(std::count_if(steps.begin(), steps.end(), [&](double d) { return d < s.mean * 0.01; })) /
                  double(steps.size());
  std::vector<double> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  s.median = sorted[sorted.size() / 2];
  // Speed changes over the hills change the step slowly; a step that differs from the one
  // before by much is what the eye sees as a judder.
  for (std::size_t i = 1; i < steps.size(); ++i)
    s.jerk = std::max(s.jerk, s.mean > 0 ? std::fabs(steps[i] - steps[i - 1]) / s.mean : 0);
  return s;
}

void BM_TankDrivingSteadily(benchmark::State& state) {
  const int fps = int(state.range(0));
  const bool interpolation = state.range(1) != 0;
  engine::log_set_stderr(false);
  static const std::filesystem::path profile = std::filesystem::temp_directory_path() / "ironcog-bench-motion";
  app::Options o;
  o.headless = true;
  o.profile = profile.string();
  o.exec = "benchmark";  // the virtual clock
  o.seed = 1;
  for (auto _ : state) {
    auto eng = app::make_engine(o);
    eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
    auto* frames = eng->add_system(std::make_unique<DrawnFrames>());
    eng->system<engine::PhysicsSystem>()->set_interpolation(interpolation);
    eng->clock().set_virtual_step(1.0 / fps);
    eng->scenes().load_now("1-Hills");
    auto* gc = engine::find_path("/_Game Setup")->get_component<game::GameControl>();
    gc->IntroEnabled = false;
    // Nothing stops the tank on its way: its path across the level is clear but for the
    // enemies, who would chase and shoot it.
    engine::find_path("/Enemies")->set_active(false);
    eng->run_for(1.5);  // the begin-game fade; the tank may drive
    auto* input = eng->system<engine::Input>();
    input->set_axis_override("Vertical", 1);
    eng->run_for(2.0);  // up to speed
    frames->recording = true;
    eng->run_for(4.0);
    frames->recording = false;
    input->set_axis_override("Vertical", 0);
    if (!engine::find_path("/Player")->get_component<game::Player>()->Active) {
      state.SkipWithError("the tank stopped being driven (destroyed or at the end pad)");
      return;
    }
    const Smoothness tank = measure(frames->tank), camera = measure(frames->camera);
    state.SetLabel(interpolation ? "drawn between steps" : "drawn at the last step");
    state.counters["tank_still_pct"] = tank.still_share * 100;
    state.counters["tank_median_step_cm"] = tank.median * 100;
    state.counters["tank_largest_step_cm"] = tank.largest * 100;
    if (tank.median > 0) state.counters["tank_largest_over_median"] = tank.largest / tank.median;
    state.counters["tank_largest_over_mean"] = tank.largest / tank.mean;
    state.counters["tank_jerk_pct"] = tank.jerk * 100;
    state.counters["simulation_jerk_pct"] = measure(frames->simulated).jerk * 100;
    state.counters["camera_jerk_pct"] = camera.jerk * 100;
    // How much the tank's motion on screen (in the camera's frame) changes from one frame
    // to the next: the follow camera trails it smoothly, so anything more is judder.
    double judder = 0;
    for (std::size_t i = 2; i < frames->in_view.size(); ++i)
      judder = std::max(judder, double(Vec3::distance(frames->in_view[i] - frames->in_view[i - 1],
                                                      frames->in_view[i - 1] - frames->in_view[i - 2])));
    state.counters["view_judder_cm"] = judder * 100;
    state.counters["frames"] = double(frames->tank.size());
  }
}
BENCHMARK(BM_TankDrivingSteadily)
    ->ArgNames({"fps", "interpolation"})
    ->ArgsProduct({{60, 144}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
