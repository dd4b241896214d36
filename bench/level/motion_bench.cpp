// How smoothly the player's tank moves on screen: the tank drives steadily across the
// first level on the virtual clock at a set frame rate, and each drawn frame records where
// the tank and the follow camera are drawn. Reported: the share of frames in which the
// tank does not move, and the largest frame-to-frame step against the median and against
// the mean (the steady step), for the tank and for the camera, with bodies drawn between
// their last two physics steps and without (at their last step). Deterministic: the same
// figures on every machine and every run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/system.h"
#include "engine/input/input.h"
#include "engine/physics/physics_system.h"
#include "level/game_control.h"
#include "level/player.h"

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
  double still_share = 0;      // frames in which it did not move
  double max_over_median = 0;  // infinite when most frames stand still
  double max_over_mean = 0;
  double jerk = 0;             // the largest change from one step to the next, against the mean step
};

// A frame "does not move" when it moves less than a hundredth of the steady step.
Smoothness measure(const std::vector<Vec3>& drawn) {
  std::vector<double> steps;
  for (std::size_t i = 1; i < drawn.size(); ++i) steps.push_back(Vec3::distance(drawn[i], drawn[i - 1]));
  Smoothness s;
  if (steps.empty()) return s;
  double total = 0, largest = 0;
  for (double d : steps) {
    total += d;
    largest = std::max(largest, d);
  }
  const double mean = total / double(steps.size());
  s.still_share = double(std::count_if(steps.begin(), steps.end(), [&](double d) { return d < mean * 0.01; })) /
                  double(steps.size());
  std::vector<double> sorted = steps;
  std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  s.max_over_median = median > 0 ? largest / median : INFINITY;
  s.max_over_mean = mean > 0 ? largest / mean : 0;
  // Speed changes over the hills change the step slowly; a step that differs from the one
  // before by much is what the eye sees as a judder.
  for (std::size_t i = 1; i < steps.size(); ++i)
    s.jerk = std::max(s.jerk, mean > 0 ? std::fabs(steps[i] - steps[i - 1]) / mean : 0);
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
    const Smoothness tank = measure(frames->tank), camera = measure(frames->camera);
    state.counters["tank_still_pct"] = tank.still_share * 100;
    state.counters["tank_max_over_median"] = tank.max_over_median;
    state.counters["tank_max_over_mean"] = tank.max_over_mean;
    state.counters["tank_jerk_pct"] = tank.jerk * 100;
    state.counters["simulation_jerk_pct"] = measure(frames->simulated).jerk * 100;
    state.counters["camera_still_pct"] = camera.still_share * 100;
    state.counters["camera_max_over_median"] = camera.max_over_median;
    state.counters["camera_jerk_pct"] = camera.jerk * 100;
    // How far the tank shifts on screen from one frame to the next (as metres in the
    // camera's frame): the follow camera lags it smoothly, so anything more is judder.
    double shift = 0;
    for (std::size_t i = 2; i < frames->in_view.size(); ++i)
      shift = std::max(shift, double(Vec3::distance(frames->in_view[i] - frames->in_view[i - 1],
                                                    frames->in_view[i - 1] - frames->in_view[i - 2])));
    state.counters["view_judder_cm"] = shift * 100;
    state.counters["tank_metres"] = Vec3::distance(frames->tank.front(), frames->tank.back());
    state.counters["frames"] = double(frames->tank.size());
    state.counters["alive"] = engine::find_path("/Player")->get_component<game::Player>()->Active ? 1 : 0;
  }
}
BENCHMARK(BM_TankDrivingSteadily)
    ->ArgNames({"fps", "interpolation"})
    ->ArgsProduct({{60, 144}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
