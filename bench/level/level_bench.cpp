// A level as the game runs it headless: loading it, and a minute of play on the virtual
// clock with the tank driving and firing. The process's peak memory is reported too.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "level/game_control.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("A level",
                    "The first level, 1-Hills: its load from the file to the first frame with the navigation mesh cached, and a minute of play on the virtual clock, with the process's peak memory. Goals: a load within 0.5 s, at most 150 MB.");


namespace {

std::unique_ptr<engine::Engine> make_engine() {
  engine::log_set_stderr(false);
  static const std::filesystem::path profile = std::filesystem::temp_directory_path() / "ironcog-bench-level";
  app::Options o;
  o.headless = true;
  o.profile = profile.string();
  o.exec = "benchmark";  // the virtual clock
  o.seed = 1;
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  return eng;
}

double peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void BM_LevelLoad(benchmark::State& state) {
  auto eng = make_engine();
  eng->scenes().load_now("1-Hills");  // the first load builds and caches the navigation mesh
  for (auto _ : state) {
    eng->scenes().load_now("1-Hills");
    eng->run_frame();
  }
  state.counters["peak_MB"] = peak_memory_mb();
}
BENCHMARK(BM_LevelLoad)->Unit(benchmark::kMillisecond);

// BENCH_ONCE=1 plays a single minute (for callgrind, which is slow); the default stays 3.
int iterations() { return std::getenv("BENCH_ONCE") ? 1 : 3; }

void BM_MinuteOfPlay(benchmark::State& state) {
  auto eng = make_engine();
  auto* input = eng->system<engine::Input>();
  for (auto _ : state) {
    state.PauseTiming();
    eng->scenes().load_now("1-Hills");
    state.ResumeTiming();
    // Drive in circles and fire now and then, as a player would.
    input->set_axis_override("Vertical", 1);
    input->set_axis_override("Horizontal", 1);
    for (int second = 0; second < 60; ++second) {
      input->set_axis_override("shoot", second % 2 ? 1.0f : 0.0f);
      eng->run_for(1.0);
    }
  }
  state.counters["peak_MB"] = peak_memory_mb();
}
BENCHMARK(BM_MinuteOfPlay)->Unit(benchmark::kMillisecond)->Iterations(iterations());

}  // namespace

BENCHMARK_MAIN();
