// Enemies in a level: 1-Hills with 12 enemy tanks, played for 60 s on the virtual clock
// with every system of the game running headless. "Patrol" leaves the player's tank at
// its start, so the enemies patrol; "Battle" puts the tank among them once play has
// begun and keeps it there, alive, for the rest of the minute (shells that reach it do it
// no harm), so that they chase it and fire at it all along. The parts show where the
// time goes: the level without enemies, the enemies with their bodies simulated however
// far they are from the player (none resting), and the enemies without bodies (their
// navigation alone).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "level/player.h"
#include "level/scenery.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("Enemies",
                    "A level's enemies patrolling and chasing on the virtual clock (12 enemies on the first level).");


namespace {

// Nine more enemies beside the level's three, spread over the map.
const engine::Vec3 kMoreEnemies[] = {{60, 0, 100}, {100, 0, 150}, {160, 0, 40}, {170, 0, 130}, {130, 0, 172},
                                     {45, 0, 160}, {100, 0, 80},  {75, 0, 135}, {140, 0, 60}};

std::filesystem::path bench_profile() {
  static const auto folder =
      std::filesystem::temp_directory_path() / ("ironcog-bench-enemy-" + std::to_string(std::random_device{}()));
  return folder;
}

// The profile (and the navigation mesh cached in it) goes when the program ends.
struct RemoveProfileAtExit {
  RemoveProfileAtExit() { bench_profile(); }
  ~RemoveProfileAtExit() {
    std::error_code ec;
    std::filesystem::remove_all(bench_profile(), ec);
  }
} remove_profile_at_exit;

enum class Enemies { None, Full, AllSimulated, NoBodies };

std::unique_ptr<engine::Engine> load_level(Enemies enemies) {
  engine::log_set_stderr(false);
  app::Options options;
  options.headless = true;
  options.profile = bench_profile().string();
  options.exec = "-";  // as under a console script: the virtual clock
  options.seed = 5;
  auto eng = app::make_engine(options);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  eng->scenes().load_now("1-Hills");
  engine::GameObject* holder = eng->scene().find("Enemies");
  engine::TemplateRef tank = eng->assets().load_template("templates/enemy_tank.json");
  int n = 4;
  for (engine::Vec3 at : kMoreEnemies) {
    engine::GameObject* e = eng->scene().instantiate(tank->prototype(), at, engine::Quat::identity(), holder);
    e->set_name("Enemy " + std::to_string(n++));
    e->add_component<game::SnapToGround>();
  }
  for (engine::Transform* t : holder->transform().children()) {
    engine::GameObject* model = t->game_object().find_child("NewTank");
    if (enemies == Enemies::None) engine::destroy(&t->game_object());
    if (enemies == Enemies::AllSimulated) t->game_object().get_component<game::Enemy>()->rest_beyond = 0;
    if (enemies == Enemies::NoBodies) engine::destroy(model);
  }
  return eng;
}

void play_minute(benchmark::State& state, Enemies enemies, bool battle) {
  int kills = 0, deaths = 0;
  bool alive = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto eng = load_level(enemies);
    state.ResumeTiming();
    eng->run_for(10);  // the intro run and the fade into play
    auto* player = eng->scene().find("Player")->get_component<game::Player>();
    if (battle) player->transform().set_position({100, 6, 100});
    for (int second = 0; second < 50; ++second) {
      // A battle's tank is not destroyed: it stays the enemies' target for the minute.
      if (battle) player->ishit = true;
      eng->run_for(1);
    }
    state.PauseTiming();
    const auto* gc = eng->scene().find("_Game Setup")->get_component<game::GameControl>();
    kills = gc->EnemysKilled;
    deaths = 3 - gc->lives;
    alive = player->Active && !player->Dying;
    eng.reset();
    state.ResumeTiming();
  }
  state.counters["enemies_killed"] = kills;
  state.counters["player_deaths"] = deaths;
  state.counters["player_alive_at_end"] = alive ? 1 : 0;
}

// BENCH_ONCE=1 runs each case once (for callgrind, which is slow); the default stays 5.
int iterations() { return std::getenv("BENCH_ONCE") ? 1 : 5; }

void BM_Patrol(benchmark::State& state) { play_minute(state, Enemies::Full, false); }
void BM_Battle(benchmark::State& state) { play_minute(state, Enemies::Full, true); }
void BM_PatrolWithoutEnemies(benchmark::State& state) { play_minute(state, Enemies::None, false); }
void BM_PatrolAllSimulated(benchmark::State& state) { play_minute(state, Enemies::AllSimulated, false); }
void BM_PatrolWithoutBodies(benchmark::State& state) { play_minute(state, Enemies::NoBodies, false); }

BENCHMARK(BM_Patrol)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_Battle)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_PatrolWithoutEnemies)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_PatrolAllSimulated)->Unit(benchmark::kMillisecond)->Iterations(iterations());
BENCHMARK(BM_PatrolWithoutBodies)->Unit(benchmark::kMillisecond)->Iterations(iterations());

}  // namespace

BENCHMARK_MAIN();
