// A long run of a dedicated server under players who come and go (the same run as
// scripts/soak.sh, not part of CI): the server hosts the largest map (9-Forest) for 25 with
// its bots filling the places and one-minute matches, so that the maps rotate; headless
// players of the game's binary join, drive and fire, and leave at random, some quitting and
// some killed by their id. Every 10 s the server's resident memory, open descriptors and
// threads are read from /proc and its players and bots from its /metrics.
// It fails when the server ends, when its resident memory grew by 5 % or more from the end
// of the first map to the end of the run, or when it holds more descriptors or threads at the
// end than then.
// Settings: IRONCOG_SOAK_MINUTES (4, time for the maps to rotate twice; 30 for the full run),
// IRONCOG_SOAK_PLAYERS (the most players at once, 24), IRONCOG_SOAK_SEED (the comings and
// goings; random unless set).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/game_processes.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("A long run",
                    "A dedicated server under players joining, leaving and being killed at random, bots filling the places and maps rotating (4 minutes in `make bench`, 30 with `IRONCOG_SOAK_MINUTES`); whether it stayed up.");


namespace {

using Clock = std::chrono::steady_clock;

// A whole number from the environment; a value that is not one (or below `least`) is said on
// standard error and the fallback is used.
int setting(const char* name, int fallback, int least) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end == '\0' && value >= least && value <= 100000) return int(value);
  std::fprintf(stderr, "%s=%s is not a whole number from %d: %d is used\n", name, text, least, fallback);
  return fallback;
}

// The places players take and leave: at most one player process each.
class Comings {
 public:
  Comings(const std::filesystem::path& dir, int port, int places, unsigned seed)
      : dir_(dir), port_(port), places_(std::size_t(places)), random_(seed) {}

  // A second's comings and goings: a free place is taken one time in ten, a player is killed
  // one time in forty (the others quit when their stay is over), so that the players number
  // about three quarters of the places, now and then few enough for bots to join.
  void step() {
    for (std::size_t n = 0; n < places_.size(); ++n) {
      auto& place = places_[n];
      if (place && !place->running()) place.reset();
      if (!place && chance(10)) {
        const int stay = 20 + int(random_() % 160);
        // Each visit has a name of its own, so that no visit meets a previous one's stale name.
        place = bench::start_player_process(IRONCOG_BINARY, dir_, "place" + std::to_string(n),
                                            "Soak" + bench::letters_for(visits_++), port_, stay);
      } else if (place && chance(40)) {
        place->kill();
        place.reset();
        ++killed_;
      }
    }
  }
  int visits() const { return visits_; }
  int killed() const { return killed_; }

 private:
  bool chance(unsigned one_in) { return random_() % one_in == 0; }

  std::filesystem::path dir_;
  int port_;
  std::vector<std::unique_ptr<bench::GameProcess>> places_;
  std::mt19937 random_;
  int visits_ = 0, killed_ = 0;
};

struct Sample {
  bench::ProcessSample process;
  int maps = 0;
};

void BM_SoakOnTheLargestMap(benchmark::State& state) {
  const int minutes = setting("IRONCOG_SOAK_MINUTES", 4, 1);
  const int places = std::min(setting("IRONCOG_SOAK_PLAYERS", 24, 1), 24);
  const unsigned seed = unsigned(setting("IRONCOG_SOAK_SEED", int(std::random_device{}() % 100000), 0));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ironcog-bench-soak-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    bench::DedicatedServer server(IRONCOG_BINARY, dir, "server", {.bots = 15, .match_minutes = 1});
    if (!server.wait_until_hosting("9-Forest", 60)) {
      state.SkipWithError("the server did not host 9-Forest");
      break;
    }
    Comings comings(dir, server.port(), places, seed);
    std::optional<Sample> first_map, last;
    int most_participants = 0, most_bots = 0, least_participants = 1000;
    double most_resident_kb = 0;
    bool stayed_up = true;
    const auto start = Clock::now(), end = start + std::chrono::minutes(minutes);
    auto next_sample = start;
    for (auto second = start; Clock::now() < end; second += std::chrono::seconds(1)) {
      if (!server.running()) {
        stayed_up = false;
        break;
      }
      comings.step();
      if (Clock::now() >= next_sample) {
        next_sample += std::chrono::seconds(10);
        if (const auto process = server.sample()) {
          last = Sample{*process, server.maps_hosted()};
          most_resident_kb = std::max(most_resident_kb, process->resident_kb);
        }
        // The reference: the first sample once the second map is being played.
        if (!first_map && last && last->maps >= 2) first_map = last;
        if (const auto count = server.match_count()) {
          most_participants = std::max(most_participants, count->participants());
          least_participants = std::min(least_participants, count->participants());
          most_bots = std::max(most_bots, count->bots);
        }
      }
      std::this_thread::sleep_until(second + std::chrono::seconds(1));
    }
    const auto at_end = server.sample();
    stayed_up = stayed_up && server.running() && at_end;
    if (at_end) last = Sample{*at_end, server.maps_hosted()};

    state.counters["seed"] = seed;
    state.counters["minutes"] = std::chrono::duration<double>(Clock::now() - start).count() / 60;
    state.counters["server_stayed_up"] = stayed_up;
    state.counters["maps_played"] = last ? last->maps : 0;
    state.counters["player_visits"] = comings.visits();
    state.counters["players_killed"] = comings.killed();
    state.counters["joins"] = server.joins();
    state.counters["leaves"] = server.leaves();
    state.counters["participants_most"] = most_participants;
    state.counters["participants_least"] = least_participants == 1000 ? 0 : least_participants;
    state.counters["bots_most"] = most_bots;
    if (!stayed_up) {
      state.SkipWithError(("the server ended:\n" + server.error_tail()).c_str());
      break;
    }
    if (!first_map || !last) {
      state.SkipWithError("the maps did not rotate: make IRONCOG_SOAK_MINUTES longer");
      break;
    }
    const double growth = 100 * (last->process.resident_kb - first_map->process.resident_kb) / first_map->process.resident_kb;
    state.counters["resident_mb_first_map"] = first_map->process.resident_kb / 1024;
    state.counters["resident_mb_end"] = last->process.resident_kb / 1024;
    state.counters["resident_mb_most"] = std::max(most_resident_kb, last->process.resident_kb) / 1024;
    state.counters["resident_growth_percent"] = growth;
    state.counters["descriptors_first_map"] = first_map->process.descriptors;
    state.counters["descriptor_change"] = last->process.descriptors - first_map->process.descriptors;
    state.counters["threads_first_map"] = first_map->process.threads;
    state.counters["thread_change"] = last->process.threads - first_map->process.threads;
    if (growth >= 5) state.SkipWithError("resident memory grew by 5 % or more after the first map");
    else if (last->process.descriptors > first_map->process.descriptors) state.SkipWithError("descriptors grew");
    else if (last->process.threads > first_map->process.threads) state.SkipWithError("threads grew");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SoakOnTheLargestMap)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
