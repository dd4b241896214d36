// Front-end start-up and level loads, as the game runs them headless: from a fresh engine
// to the main menu taking input (the boot scene's real waits included, real clock), and
// each campaign level from its file to its first frame.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/scene_manager.h"
#include "engine/render/render_system.h"
#include "frontend/start_menu.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("Front end",
                    "From start to a main menu that takes input (the work alone on the virtual clock, and a first start with a fresh profile), and each campaign level from its file to its first frame. Goals: the menu's work within 0.3 s, a first start within 1 s, a level within 0.5 s.");


extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Profile {
  std::filesystem::path path;
  Profile() {
    path = std::filesystem::temp_directory_path() / ("ironcog-bench-frontend-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~Profile() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::unique_ptr<engine::Engine> make_game(const Profile& profile, bool real_clock) {
  app::Options o;
  o.headless = true;
  o.profile = profile.path.string();
  if (!real_clock) o.exec = "bench";  // a scripted run: the virtual clock
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  return eng;
}

frontend::StartMenu* running_menu(engine::Engine& eng) {
  if (eng.scene().build_index() != 1) return nullptr;
  engine::GameObject* canvas = eng.scene().find_path("/Canvas");
  auto* menu = canvas ? canvas->get_component<frontend::StartMenu>() : nullptr;
  return menu && menu->started() ? menu : nullptr;
}

// The app's loop: a frame, then the render system's wait.
void app_frame(engine::Engine& eng) {
  eng.run_frame();
  if (auto* render = eng.system<engine::RenderSystem>()) {
    const double wait = render->seconds_to_wait();
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

// The whole of it in a process of its own, as a player starts the game: from spawning
// `ironcog --headless --real-time` on a fresh profile until the main menu's start-up logs its
// first line (it then takes input). The process's one-time work (loading the binary,
// synthesizing the sounds) is included.
void BM_ProcessStartToMainMenu(benchmark::State& state) {
  for (auto _ : state) {
    Profile profile;
    const std::string script = (profile.path / "wait.txt").string();
    std::ofstream(script) << "run 1.5\n";
    int out[2];
    if (pipe(out) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string profile_dir = profile.path.string();
    const char* argv[] = {IRONCOG_BINARY, "--headless", "--real-time", "--profile", profile_dir.c_str(), "--exec",
                          script.c_str(), nullptr};
    pid_t child = 0;
    const auto t0 = Clock::now();
    const int spawned = posix_spawn(&child, IRONCOG_BINARY, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      state.SkipWithError("cannot start the game");
      return;
    }
    std::string seen;
    double elapsed = -1;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
      seen.append(buffer, size_t(n));
      if (elapsed < 0 && seen.find("Got Debug") != std::string::npos)
        elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (elapsed < 0) {
      state.SkipWithError("the main menu never started");
      return;
    }
    state.SetIterationTime(elapsed);
  }
}
BENCHMARK(BM_ProcessStartToMainMenu)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// From creating the engine to the menu's first frame (it takes clicks, Escape, the slides and
// the camera flight), and on to the end of its opening fade (it starts levels). A fresh profile
// builds the menu's navigation mesh; a second start reads it from the cache.
void BM_StartToMainMenu(benchmark::State& state) {
  const bool second_start = state.range(0) == 1;
  double to_input = 0, to_levels = 0;
  for (auto _ : state) {
    Profile profile;
    if (second_start) {
      auto warm = make_game(profile, false);
      warm->scenes().load_now(1);
      warm->run_frames(2);
    }
    const auto t0 = Clock::now();
    auto eng = make_game(profile, true);
    eng->scenes().load_now(0);
    frontend::StartMenu* menu = nullptr;
    while (!(menu = running_menu(*eng))) app_frame(*eng);
    const auto t1 = Clock::now();
    while (menu->TStatus != "Off") {
      app_frame(*eng);
      menu = running_menu(*eng);
    }
    const auto t2 = Clock::now();
    to_input += std::chrono::duration<double>(t1 - t0).count();
    to_levels += std::chrono::duration<double>(t2 - t0).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  state.counters["to_input_ms"] = 1000 * to_input / double(state.iterations());
  state.counters["to_level_loads_ms"] = 1000 * to_levels / double(state.iterations());
}
BENCHMARK(BM_StartToMainMenu)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The work of starting, without the boot scene's deliberate pause: the same start on the
// virtual clock, where waits cost nothing, so what is measured is creating the engine, the
// boot scene, loading the menu and its first frame. Sounds are not made headless.
void BM_StartToMainMenuWork(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Profile profile;
    {  // the menu's navigation mesh in the cache, as on every start but the first
      auto warm = make_game(profile, false);
      warm->scenes().load_now(1);
      warm->run_frames(2);
    }
    state.ResumeTiming();
    auto eng = make_game(profile, false);
    eng->scenes().load_now(0);
    while (!running_menu(*eng)) eng->run_frame();
    state.PauseTiming();
    eng.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToMainMenuWork)->Unit(benchmark::kMillisecond)->Iterations(10);

// One campaign level from its file to its first frame (parse, objects, terrain, colliders,
// navigation mesh from the cache or built). Build index 4 is level 1.
void BM_LevelLoad(benchmark::State& state) {
  const int index = 4 + int(state.range(0)) - 1;
  const bool cold = state.range(1) == 1;
  Profile profile;
  auto eng = make_game(profile, false);
  const auto& list = eng->scenes().build_list();
  if (index >= int(list.size()) || !std::filesystem::exists(eng->assets().resolve(list[size_t(index)].file))) {
    state.SkipWithError("the level's file is not there yet");
    return;
  }
  state.SetLabel(list[size_t(index)].name + (cold ? " (mesh built)" : " (mesh cached)"));
  if (!cold) eng->scenes().load_now(index);  // builds the cache
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::filesystem::remove_all(profile.path / "cache");
      eng->scenes().load_now(1);
      state.ResumeTiming();
    }
    eng->scenes().load_now(index);
    eng->run_frame();
  }
}
BENCHMARK(BM_LevelLoad)
    ->ArgsProduct({benchmark::CreateDenseRange(1, 10, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::log_set_stderr(false);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
