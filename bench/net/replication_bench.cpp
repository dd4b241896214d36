// The wire forms of replicated state: the update form of a match's worth of networked
// tanks (25 objects with six replicated counters each), written and read back.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/net/replication.h"

namespace {

// Times writing and reading the state of 25 objects through one buffer, with no network between.
// The write benchmark changes the fields outside the timed part, then writes each object and
// clears its dirty marks before the next round. The read benchmark writes one buffer once and
// decodes it repeatedly into a second set of objects. Nothing here marks where an object begins,
// so both sets must be walked in the same order.
class BenchTally : public engine::Behaviour {
 public:
  engine::net::Replicated<int> Health{100}, Lives{3}, Died{0}, Shots{0}, Hits{0}, Kills{0};
  static void describe(engine::ClassBuilder<BenchTally>& c) {
    c.replicated("Health", &BenchTally::Health)
        .replicated("Lives", &BenchTally::Lives)
        .replicated("Died", &BenchTally::Died)
        .replicated("Shots", &BenchTally::Shots)
        .replicated("Hits", &BenchTally::Hits)
        .replicated("Kills", &BenchTally::Kills);
  }
};

struct TwentyFiveTallies {
  TwentyFiveTallies() {
    // The constructor runs several times in one process, twice in the read benchmark alone, so the
    // class is added only when it is not there yet.
    if (!engine::ClassRegistry::instance().find("BenchTally"))
      engine::ClassRegistry::instance().add<BenchTally>("BenchTally");
    engine::log_set_stderr(false);
    eng = std::make_unique<engine::Engine>();
    for (int i = 0; i < 25; ++i) tanks.push_back(eng->scene().create_object("tank")->add_component<BenchTally>());
  }
  // Every field of every tank changed since the last update: the largest update form.
  void change_all(int round) {
    for (BenchTally* t : tanks) {
      // Stays within 11 to 100: round 89 gives 11 and round 90 gives 100 again, so it differs from
      // the round before.
      t->Health = 100 - round % 90;
      t->Lives = round % 4;
      t->Died = round;
      t->Shots = round * 3;
      t->Hits = round * 2;
      t->Kills = round;
    }
  }
  std::unique_ptr<engine::Engine> eng;
  // Plain pointers to components in the engine's scene, usable only while `eng` lives.
  std::vector<BenchTally*> tanks;
};

void BM_UpdateForm25x6(benchmark::State& state) {
  TwentyFiveTallies m;
  engine::net::WireWriter w;
  int round = 1;
  for (auto _ : state) {
    state.PauseTiming();
    m.change_all(round++);
    // Emptied each round, so the size reported after the loop is one round's bytes, not a sum.
    w.clear();
    state.ResumeTiming();
    for (BenchTally* t : m.tanks) {
      engine::net::write_state(*t, w, false);
      engine::net::clear_dirty(*t);
    }
    benchmark::DoNotOptimize(w.size());
  }
  state.counters["bytes"] = double(w.size());
}
BENCHMARK(BM_UpdateForm25x6)->Unit(benchmark::kMicrosecond);

void BM_ReadUpdateForm25x6(benchmark::State& state) {
  TwentyFiveTallies server, client;
  server.change_all(7);
  engine::net::WireWriter w;
  for (BenchTally* t : server.tanks) engine::net::write_state(*t, w, false);
  for (auto _ : state) {
    // A fresh reader starts again at the first byte, so each iteration decodes the same message.
    engine::net::WireReader r(w.bytes());
    for (BenchTally* t : client.tanks) engine::net::read_state(*t, r, false);
    benchmark::DoNotOptimize(r.remaining());
  }
}
BENCHMARK(BM_ReadUpdateForm25x6)->Unit(benchmark::kMicrosecond);

}  // namespace
