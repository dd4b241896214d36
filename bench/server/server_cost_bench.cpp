// What a dedicated server costs its machine, measured from /proc over 30 s: the share of one
// core it uses, its resident memory and its threads, idle (hosting a map, nobody connected)
// and with 25 participants (20 headless players in this process, driving and firing, and 5
// bots). The programs run side by side in one run: the full game's `ironcog --server`, the
// server-only `ironcog-server`, and, when IRONCOG_BASELINE_SERVER names one, an earlier build's
// binary (run as `--server --headless`), so that a change is measured against what it changes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "support/game_processes.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("A dedicated server's cost",
                    "The share of one core, the resident memory (its most) and the threads (their most) of a dedicated "
                    "server over 30 s, idle on a map and with 25 participants (20 players driving and firing, 5 "
                    "bots), for the full game's --server beside ironcog-server (and IRONCOG_BASELINE_SERVER, an "
                    "earlier build, when set). Goals for ironcog-server: idle at most 0.05 % of a core, 15 MB and one "
                    "thread; with 25 participants at most 2.5 % of a core and 40 MB.");

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kWindowSeconds = 30;
constexpr int kPlayers = 20, kBots = 5;

std::string program(int index) {
  if (index == 0) return IRONCOG_BINARY;
  if (index == 1) return IRONCOG_SERVER_BINARY;
  const char* baseline = std::getenv("IRONCOG_BASELINE_SERVER");
  return baseline && *baseline ? baseline : "";
}

const char* program_name(int index) { return index == 0 ? "ironcog --server" : index == 1 ? "ironcog-server" : "baseline"; }

void BM_ServerCost(benchmark::State& state) {
  engine::log_set_stderr(false);
  const std::string binary = program(int(state.range(0)));
  const bool loaded = state.range(1) == 1;
  if (binary.empty()) {
    state.SkipWithError("IRONCOG_BASELINE_SERVER is not set");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() /
                   ("ironcog-bench-server-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    bench::DedicatedServer server(binary, dir, "server", {.map = "forest", .max_players = 25, .bots = loaded ? kBots : 0});
    if (!server.wait_until_hosting("9-Forest", 60)) {
      state.SkipWithError(("the server did not host: " + server.error_tail()).c_str());
      break;
    }
    std::vector<std::unique_ptr<engine::Engine>> players;
    auto play = [&] {
      for (auto& p : players) p->run_frame();
    };
    if (loaded) {
      for (int i = 0; i < kPlayers; ++i) {
        players.push_back(bench::join_in_process(dir, bench::letters_for(i + 1), server.port()));
        bench::drive_and_fire(*players.back());
      }
      // Until every player has joined and the bots fill the places.
      const auto until = Clock::now() + std::chrono::seconds(120);
      for (std::optional<bench::MatchCount> count; Clock::now() < until;) {
        play();
        if ((count = server.match_count()) && count->players >= kPlayers && count->participants() >= kPlayers + kBots)
          break;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
      }
    } else {
      std::this_thread::sleep_for(std::chrono::seconds(3));  // past the map's first frames
    }
    const auto first = server.sample();
    const auto start = Clock::now();
    double resident_kb = first ? first->resident_kb : 0;
    int threads = first ? first->threads : 0;
    auto next_sample = start + std::chrono::seconds(1);
    while (Clock::now() - start < std::chrono::duration<double>(kWindowSeconds)) {
      if (loaded) play();
      std::this_thread::sleep_for(std::chrono::milliseconds(loaded ? 16 : 200));
      if (Clock::now() >= next_sample) {
        next_sample += std::chrono::seconds(1);
        if (auto s = server.sample()) {
          resident_kb = std::max(resident_kb, s->resident_kb);
          threads = std::max(threads, s->threads);
        }
      }
    }
    const auto last = server.sample();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!first || !last) {
      state.SkipWithError("the server ended during the measurement");
      break;
    }
    const auto count = server.match_count();
    state.counters["cpu_percent_of_a_core"] = 100.0 * (last->cpu_seconds - first->cpu_seconds) / wall;
    state.counters["resident_mb"] = resident_kb / 1024.0;
    state.counters["threads"] = threads;
    state.counters["participants"] = count ? count->participants() : 0;
    state.SetLabel(std::string(program_name(int(state.range(0)))) + (loaded ? ", 25 participants" : ", idle"));
  }
  std::filesystem::remove_all(dir);
}
// (program: 0 ironcog --server, 1 ironcog-server, 2 the baseline; load: 0 idle, 1 25 participants)
BENCHMARK(BM_ServerCost)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
