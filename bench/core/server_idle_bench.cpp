// What an idle dedicated server costs: the game's engine with every system, headless,
// paced at 60 frames a second of wall time for 10 s, on an empty scene and on a map with
// nobody playing. The figure is the share of one core the process used meanwhile.
#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("An idle server",
                    "A headless server paced at 60 frames a second with nobody playing, on an empty scene and with a map loaded; the figure is the CPU it uses as a share of one core. Goal: at most 2 % of a core.");


namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_IdleHeadlessServer60Hz(benchmark::State& state) {
  engine::log_set_stderr(false);
  static const std::filesystem::path profile = std::filesystem::temp_directory_path() / "ironcog-bench-server";
  app::Options o;
  o.headless = true;
  o.server = true;
  o.profile = profile.string();
  o.seed = 1;  // no script: the real clock, as a server runs
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  if (state.range(0) == 1) eng->scenes().load_now("1-Hills");
  eng->run_frames(2);  // the first frames do the one-off work
  for (auto _ : state) {
    const double cpu_before = cpu_seconds();
    const double wall_before = eng->clock().real_time_since_startup();
    const auto frames_before = eng->clock().frame_count();
    eng->run_for(10.0);
    const double wall = eng->clock().real_time_since_startup() - wall_before;
    state.counters["cpu_percent_of_a_core"] = 100.0 * (cpu_seconds() - cpu_before) / wall;
    state.counters["frames_per_second"] = double(eng->clock().frame_count() - frames_before) / wall;
  }
}
// 0: an empty scene; 1: the map "1-Hills" with nobody playing.
BENCHMARK(BM_IdleHeadlessServer60Hz)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
