// The campaign's difficulty, level by level: the scripted player (campaign_player.h) plays each
// level a number of times, each run seeded, headless on the virtual clock, and the runs are
// counted: how many it won, the lives it had left, how long play took and how many enemies it
// destroyed. IRONCOG_CAMPAIGN_RUNS sets the runs a level (100); IRONCOG_CAMPAIGN_TRACE prints
// every kill and death of every run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/game_app.h"
#include "campaign_player.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "level/game_control.h"
#include "support/report.h"

// Measures how hard each level is rather than how fast the code runs. BM_CampaignLevel takes one
// level and calls play_once for each seeded run; that builds a fresh engine, loads the level,
// turns the intro off and hands control to campaign::play_level. The outcomes are summed and
// reported as averages, both as benchmark counters and as a line on stderr. Runs share nothing but
// the profile folder.
IRONCOG_BENCH_ABOUT("The campaign's difficulty",
                    "A scripted player plays every campaign level through the input axes as a person at the keys "
                    "would: it hunts the enemies one after another, turns to face the one it fights, fires when it "
                    "sees down the barrel that the shell will meet it (closing in where a slope tilts the barrel over "
                    "or under), and drives onto the end pad once every enemy is destroyed. Each level is played by "
                    "seeded runs, headless on the virtual clock; a run is lost with the third life or after seven "
                    "minutes of play. Per level: the share of runs won, the lives left (0 for a lost run), the seconds "
                    "of play and the enemies destroyed, averaged over the runs. Goal: the share won falls level by "
                    "level from the first to the tenth, by no more than a quarter from one level to the next.");

namespace {

// In play order. The benchmark's argument is 1-based, so 10 picks kLevels[9], "10-Desert"; the
// DenseRange at the registration must match the length of this list.
const char* const kLevels[] = {"1-Hills",     "2-Valley", "3-Canyon", "4-Lakes",  "5-Ridge",
                               "6-Mountains", "7-Snowy",  "8-Marsh",  "9-Forest", "10-Desert"};

int runs_a_level() {
  const char* text = std::getenv("IRONCOG_CAMPAIGN_RUNS");
  // atoi gives 0 for text that is not a number, so an unset variable, "abc" and "-5" all end up as
  // 100 runs, while "25" gives 25. The result is always positive, which the divisions by runs rely
  // on.
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 100;
}

std::unique_ptr<engine::Engine> make_engine(int seed) {
  engine::log_set_stderr(false);
  // One fixed folder for all runs and levels, so files the game keeps in its profile carry over
  // from one engine to the next.
  static const std::filesystem::path profile = std::filesystem::temp_directory_path() / "ironcog-bench-campaign";
  app::Options o;
  o.headless = true;
  o.profile = profile.string();
  o.exec = "benchmark";  // the virtual clock
  o.seed = seed;
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  return eng;
}

campaign::PlayOutcome play_once(const char* level, int seed) {
  auto eng = make_engine(seed);
  if (!eng->scenes().load_now(level)) return {};
  engine::GameObject* setup = eng->scene().find_path("/_Game Setup");
  // GameControl can be found only once the level is loaded, and the intro has to be off before
  // play_level starts running the game.
  if (auto* gc = setup ? setup->get_component<game::GameControl>() : nullptr) gc->IntroEnabled = false;
  campaign::PlayOptions options;
  options.trace = std::getenv("IRONCOG_CAMPAIGN_TRACE") != nullptr;
  if (options.trace) std::fprintf(stderr, "%s, seed %d\n", level, seed);
  return campaign::play_level(*eng, options);
}

void BM_CampaignLevel(benchmark::State& state) {
  const char* level = kLevels[state.range(0) - 1];
  const int runs = runs_a_level();
  int won = 0;
  double lives = 0, seconds = 0, kills = 0, enemies = 0;
  for (auto _ : state) {
    // Totals restart with each iteration, so the averages below always cover exactly one set of
    // runs.
    won = 0;
    lives = seconds = kills = enemies = 0;
    for (int run = 0; run < runs; ++run) {
      // The seed depends only on level and run, so a result can be repeated: run 7 of level 3 uses
      // 3007. Levels keep separate seeds up to 1,000 runs each.
      const campaign::PlayOutcome o = play_once(level, 1000 * int(state.range(0)) + run);
      won += o.won;
      lives += o.lives_left;
      seconds += o.seconds;
      kills += o.kills;
      // Assigned, not added: this is the level's enemy count as the last run reported it, so it is
      // not divided by runs below.
      enemies = o.enemies;
    }
  }
  state.SetLabel(level);
  state.counters["runs"] = runs;
  // The 100.0 keeps the division in floating point: 37 wins in 50 runs give 74.
  state.counters["won_percent"] = 100.0 * won / runs;
  state.counters["lives_left"] = lives / runs;
  state.counters["play_seconds"] = seconds / runs;
  state.counters["kills"] = kills / runs;
  state.counters["enemies"] = enemies;
  // Goes to stderr, so the library's report on stdout stays parseable.
  std::fprintf(stderr, "%-12s won %3d of %d  lives %.2f  %.0f s  kills %.1f of %.0f\n", level, won, runs, lives / runs,
               seconds / runs, kills / runs, enemies);
}
// One iteration is enough because it already contains all the runs; letting the library choose
// could repeat the whole set.
BENCHMARK(BM_CampaignLevel)->DenseRange(1, 10)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
