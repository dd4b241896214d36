// Frame costs of the engine core: behaviour calls, waiting and resumed routines, and a
// headless minute of an empty scene on the virtual clock.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "support/report.h"

// Times whole engine frames under different loads, each on an engine from make_engine that runs on
// the virtual clock, so no frame waits for real time. One benchmark loads the scene with
// behaviours, two load a single owner with routines that are either resumed every frame or not
// due, and the last runs an empty scene for a minute of engine time. Setup stays outside the timed
// loop except in that last one.
IRONCOG_BENCH_ABOUT("Engine core",
                    "A frame of objects with one behaviour each, routines resumed every frame and routines waiting, a headless minute of an empty scene on the virtual clock, and the replicated state's update form written and read back (`replication_bench.cpp`). Goals: a frame of 1,000 behaviours within 100 µs, 10,000 scaling linearly; at most 1 µs per resumed routine and nothing for routines not due; a headless minute within 50 ms; the update form of 25 objects with six changed fields each within 5 µs.");


namespace {

class Spinner : public engine::Behaviour {
 public:
  // State that changes on every call, so that each behaviour does a small piece of real work.
  float angle = 0;
  void on_frame() override { angle += 1.0f; }
};

// Overrides nothing: it exists to own routines, so the routine benchmarks carry no on_frame work
// of their own.
class Sleeper : public engine::Behaviour {};

std::unique_ptr<engine::Engine> make_engine() {
  static bool registered = false;
  if (!registered) {
    engine::ClassRegistry::instance().add<Spinner>("BenchSpinner");
    engine::ClassRegistry::instance().add<Sleeper>("BenchSleeper");
    registered = true;
  }
  engine::log_set_stderr(false);
  engine::EngineOptions o;
  o.clock_mode = engine::Clock::Mode::Virtual;
  return std::make_unique<engine::Engine>(o);
}

void BM_FrameWithBehaviours(benchmark::State& state) {
  auto eng = make_engine();
  for (int i = 0; i < state.range(0); ++i) eng->scene().create_object("o")->add_component<Spinner>();
  // An untimed first frame keeps the start-up work of the new objects out of the measurement.
  eng->run_frame();
  for (auto _ : state) eng->run_frame();
  state.counters["per_behaviour_ns"] =
      benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameWithBehaviours)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

engine::Routine every_frame() {
  // Never finishes, so the number of live routines stays constant and each timed frame resumes the
  // same set.
  for (;;) co_await engine::next_frame();
}

// A billion seconds is over 31 years of engine time, so no benchmark run reaches the point where
// this resumes.
engine::Routine far_away() { co_await engine::wait_seconds(1e9); }

void BM_ResumeRoutinesEveryFrame(benchmark::State& state) {
  auto eng = make_engine();
  auto* owner = eng->scene().create_object("owner")->add_component<Sleeper>();
  for (int i = 0; i < state.range(0); ++i) owner->start_routine(every_frame());
  for (auto _ : state) eng->run_frame();
  state.counters["per_resume_ns"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ResumeRoutinesEveryFrame)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RoutinesNotDue(benchmark::State& state) {
  auto eng = make_engine();
  auto* owner = eng->scene().create_object("owner")->add_component<Sleeper>();
  for (int i = 0; i < state.range(0); ++i) owner->start_routine(far_away());
  for (auto _ : state) eng->run_frame();
}
// The run with 0 routines is the baseline: whatever the run with 10,000 costs above it is the
// price of keeping waiting routines.
BENCHMARK(BM_RoutinesNotDue)->Arg(0)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HeadlessMinuteOfEmptyScene(benchmark::State& state) {
  for (auto _ : state) {
    // A new engine for each iteration, so its creation and destruction are part of the measured
    // time.
    auto eng = make_engine();
    eng->run_for(60.0);
    benchmark::DoNotOptimize(eng->clock().frame_count());
  }
}
BENCHMARK(BM_HeadlessMinuteOfEmptyScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
