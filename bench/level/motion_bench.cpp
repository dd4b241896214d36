// How smoothly the player's tank moves on screen: the tank drives steadily across the
// first level on the virtual clock at a set frame rate, in the campaign and as a client's
// own tank in a match, and each drawn frame records where the tank and its camera are
// drawn, with bodies drawn between their last two physics steps and without (at their
// last step). Deterministic: the same figures on every machine and every run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/system.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/physics/physics_system.h"
#include "engine/prefs/preference_store.h"
#include "level/game_control.h"
#include "level/player.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT(
    "Motion on screen",
    "The player's tank drives straight ahead at full thrust across 1-Hills on the virtual clock at 60 and at "
    "144 frames a second; for 4 s after 2 s of speeding up, every drawn frame records where the tank and the "
    "follow camera are drawn. TankDrivingSteadily: the campaign level (its enemies taken out, so that nothing "
    "stops the tank). OwnTankInAMatch: a player's own tank in a match on the same map hosted by another "
    "player, as the player's game draws it. Physics steps 50 times a second: bodies drawn at their last step "
    "(interpolation 0) against bodies drawn between their last two steps (interpolation 1). Still: frames in "
    "which the tank moves less than a hundredth of its mean step. Largest step against the median and against "
    "the mean (the steady step; the median is 0 when most frames stand still). Jerk: the largest change from "
    "one frame's step to the next, against the mean step; the simulation's own jerk, the same measure over "
    "its physics steps, is what the hills give the tank. View judder: the largest change in how far the tank "
    "moves on screen (in the camera's frame) from one frame to the next. Goals: no still frame while the tank "
    "moves, and a jerk no larger than the simulation's own.");

namespace {

using engine::Vec3;

// Samples what the frame draws: added after the render system, it reads the transforms
// in the drawing phase, as the renderer has just read them.
class DrawnFrames final : public engine::System {
 public:
  const char* name() const override { return "drawn frames"; }
  void render() override {
    if (!recording || !tank || !camera) return;
    tank_drawn.push_back(tank->transform().position());
    camera_drawn.push_back(camera->transform().position());
    in_view.push_back(camera->transform().inverse_transform_point(tank_drawn.back()));
  }
  // The simulation's own steps, for reference: its judder is the tank's, not the drawing's.
  void physics_step(double) override {
    if (recording && tank) simulated.push_back(tank->transform().position());
  }
  engine::Handle<engine::GameObject> tank, camera;
  bool recording = false;
  std::vector<Vec3> tank_drawn, camera_drawn, simulated;
  std::vector<Vec3> in_view;  // the tank in the camera's frame: where it is on screen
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

void report(benchmark::State& state, const DrawnFrames& frames, bool interpolation) {
  const Smoothness tank = measure(frames.tank_drawn), camera = measure(frames.camera_drawn);
  state.SetLabel(interpolation ? "drawn between steps" : "drawn at the last step");
  state.counters["tank_still_pct"] = tank.still_share * 100;
  state.counters["tank_median_step_cm"] = tank.median * 100;
  state.counters["tank_largest_step_cm"] = tank.largest * 100;
  if (tank.median > 0) state.counters["tank_largest_over_median"] = tank.largest / tank.median;
  state.counters["tank_largest_over_mean"] = tank.largest / tank.mean;
  state.counters["tank_jerk_pct"] = tank.jerk * 100;
  state.counters["simulation_jerk_pct"] = measure(frames.simulated).jerk * 100;
  state.counters["camera_jerk_pct"] = camera.jerk * 100;
  // How much the tank's motion on screen (in the camera's frame) changes from one frame
  // to the next: the follow camera trails it smoothly, so anything more is judder.
  double judder = 0;
  for (std::size_t i = 2; i < frames.in_view.size(); ++i)
    judder = std::max(judder, double(Vec3::distance(frames.in_view[i] - frames.in_view[i - 1],
                                                    frames.in_view[i - 1] - frames.in_view[i - 2])));
  state.counters["view_judder_cm"] = judder * 100;
  state.counters["frames"] = double(frames.tank_drawn.size());
}

std::filesystem::path profile_folder(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("ironcog-bench-motion-" + name + "-" + std::to_string(::getpid()));
}

std::unique_ptr<engine::Engine> make_engine(const std::string& name, int fps, bool interpolation) {
  app::Options o;
  o.headless = true;
  o.profile = profile_folder(name).string();
  o.exec = "benchmark";  // the virtual clock
  o.seed = 1;
  auto eng = app::make_engine(o);
  engine::Engine::Scope scope(*eng);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  eng->system<engine::PhysicsSystem>()->set_interpolation(interpolation);
  eng->clock().set_virtual_step(1.0 / fps);
  return eng;
}

// Drives `tank` straight ahead at full thrust: 2 s to come up to speed, then 4 s recorded.
// `frame` runs one frame of everything taking part (one engine, or a host and its client).
void drive_and_record(benchmark::State& state, engine::Engine& eng, DrawnFrames& frames, bool interpolation,
                      const std::function<void()>& frame) {
  game::GameControl* gc = eng.scene().find_path("/_Game Setup")->get_component<game::GameControl>();
  frames.tank = gc->Player;
  frames.camera = eng.scene().find_path("/PlayerCamera");  // the follow camera
  auto* input = eng.system<engine::Input>();
  input->set_axis_override("Vertical", 1);
  auto run = [&](double seconds) {
    for (double t = 0; t + 1e-9 < seconds; t += eng.clock().virtual_step()) frame();
  };
  run(2.0);
  frames.recording = true;
  run(4.0);
  frames.recording = false;
  input->set_axis_override("Vertical", 0);
  const auto* player = frames.tank ? frames.tank->get_component<game::Player>() : nullptr;
  if (!player || !player->Active || frames.tank_drawn.empty()) {
    state.SkipWithError("the tank stopped being driven (destroyed or at the end pad)");
    return;
  }
  report(state, frames, interpolation);
}

void BM_TankDrivingSteadily(benchmark::State& state) {
  const int fps = int(state.range(0));
  const bool interpolation = state.range(1) != 0;
  engine::log_set_stderr(false);
  for (auto _ : state) {
    auto eng = make_engine("level", fps, interpolation);
    engine::Engine::Scope scope(*eng);
    auto* frames = eng->add_system(std::make_unique<DrawnFrames>());
    eng->scenes().load_now("1-Hills");
    eng->scene().find_path("/_Game Setup")->get_component<game::GameControl>()->IntroEnabled = false;
    // Nothing stops the tank on its way: its path across the level is clear but for the
    // enemies, who would chase and shoot it.
    eng->scene().find_path("/Enemies")->set_active(false);
    eng->run_for(1.5);  // the begin-game fade; the tank may drive
    drive_and_record(state, *eng, *frames, interpolation, [&] { eng->run_frame(); });
  }
  std::error_code ignored;
  std::filesystem::remove_all(profile_folder("level"), ignored);
}
BENCHMARK(BM_TankDrivingSteadily)
    ->ArgNames({"fps", "interpolation"})
    ->ArgsProduct({{60, 144}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A player in a match on 1-Hills hosted by another: the client's own tank, as the client
// draws it (the host and the client joined by the in-memory network, frame for frame).
struct MatchPeer {
  MatchPeer(const std::string& name, engine::net::MemoryNetwork& network, int fps, bool interpolation)
      : eng(make_engine(name, fps, interpolation)) {
    engine::Engine::Scope scope(*eng);
    auto& store = eng->prefs();
    store.set_int("Version", 1);
    store.set_string("Username", name);
    store.set_int("MatchLength", 31);  // no clock: the match goes on
    store.set_int("MaxBots", 0);
    engine::GameObject* object = eng->scene().create_object("NetworkManager");
    manager = object->add_component<engine::net::NetworkManager>();
    manager->network_address = "127.0.0.1";
    manager->network_port = 0;
    manager->max_connections = 4;
    manager->online_scene = "1-Hills";
    manager->player_template = eng->assets().load_template("templates/network_player_tank.json");
    manager->spawnable_templates = {manager->player_template, eng->assets().load_template("templates/bot_tank.json"),
                                    eng->assets().load_template("templates/network_shell.json")};
    manager->set_transport_factory(
        [&network] { return std::unique_ptr<engine::net::Transport>(network.make_transport()); });
  }
  ~MatchPeer() {
    const std::filesystem::path folder = eng->options().profile_dir;
    eng.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  game::GameControl* gc() const {
    engine::GameObject* o = eng->scene().find_path("/_Game Setup");
    return o ? o->get_component<game::GameControl>() : nullptr;
  }
  bool driving() const {
    const game::GameControl* g = gc();
    const auto* player = g && g->Player ? g->Player->get_component<game::Player>() : nullptr;
    return player && player->Active;
  }

  std::unique_ptr<engine::Engine> eng;
  engine::net::NetworkManager* manager = nullptr;
};

void BM_OwnTankInAMatch(benchmark::State& state) {
  const int fps = int(state.range(0));
  const bool interpolation = state.range(1) != 0;
  engine::log_set_stderr(false);
  for (auto _ : state) {
    engine::LogCapture quiet;
    engine::net::MemoryNetwork network;
    MatchPeer host("host", network, fps, interpolation), client("client", network, fps, interpolation);
    auto frame = [&] {
      host.eng->run_frame();
      client.eng->run_frame();
    };
    {
      engine::Engine::Scope scope(*host.eng);
      host.manager->start_host();
    }
    for (int i = 0; i < 2000 && !host.gc(); ++i) host.eng->run_frame();
    client.manager->network_port = host.manager->network_port;
    {
      engine::Engine::Scope scope(*client.eng);
      client.manager->start_client();
    }
    for (int i = 0; i < 4000 && !client.driving(); ++i) frame();
    if (!client.driving()) {
      state.SkipWithError("the client's tank did not come to drive");
      return;
    }
    for (int i = 0; i < fps; ++i) frame();  // a second on the ground
    engine::Engine::Scope scope(*client.eng);
    auto* frames = client.eng->add_system(std::make_unique<DrawnFrames>());
    drive_and_record(state, *client.eng, *frames, interpolation, frame);
  }
}
BENCHMARK(BM_OwnTankInAMatch)
    ->ArgNames({"fps", "interpolation"})
    ->ArgsProduct({{60, 144}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
