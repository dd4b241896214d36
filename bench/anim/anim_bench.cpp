// Cost of the animation pass: many objects, each playing a looping clip of five curves
// (position x/y/z, yaw, uniform-ish scale) with one event per loop.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/animation.h"
#include "engine/anim/animation_system.h"
#include "engine/anim/register_anim.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "support/report.h"

// Times two costs of the animation system: advancing clips that are already playing, and starting
// them again. Both benchmarks take their scene from make_rig, which gives each object a listener
// and a player, hands all players the same clip and starts them before returning. BM_AnimatePass
// then steps the system directly, while BM_RestartClips only calls play() and advances no time.
IRONCOG_BENCH_ABOUT("Animation",
                    "Animation players advancing clips with curves and events every frame.");


namespace {

class Listener : public engine::Behaviour {
 public:
  int ticks = 0;
  void Tick() { ++ticks; }
  // The clip's event finds this method by the string "Tick", so the name here and the one in
  // add_event must match.
  static void describe(engine::ClassBuilder<Listener>& c) { c.op("Tick", &Listener::Tick); }
};

std::shared_ptr<engine::AnimationClip> five_curve_clip() {
  auto clip = std::make_shared<engine::AnimationClip>();
  clip->set_name("bob");
  clip->set_length(2);
  clip->set_wrap_mode(engine::WrapMode::Loop);
  // The first and last keys are both 0, so the wave wraps without a jump; position.y climbs to 3
  // and drops back instead.
  const engine::Curve wave({{0, 0, 0, 0}, {0.5f, 1, 0, 0}, {1, 0, 0, 0}, {1.5f, -1, 0, 0}, {2, 0, 0, 0}});
  clip->add_curve("", "position.x", wave);
  clip->add_curve("", "position.y", engine::Curve::linear(0, 0, 2, 3));
  clip->add_curve("", "position.z", wave);
  clip->add_curve("", "rotation.y", engine::Curve::linear(0, 0, 2, 360));
  clip->add_curve("", "scale.x", engine::Curve::ease_in_out(0, 1, 2, 2));
  clip->add_event(1, "Tick");
  return clip;
}

struct Rig {
  std::unique_ptr<engine::Engine> eng;
  engine::AnimationSystem* system = nullptr;
};

Rig make_rig(int objects) {
  // The registry is process-wide and the library can call a benchmark function several times, so
  // the guard registers the classes once.
  static bool registered = false;
  if (!registered) {
    engine::register_anim_classes();
    engine::ClassRegistry::instance().add<Listener>("BenchAnimListener");
    registered = true;
  }
  engine::log_set_stderr(false);
  engine::EngineOptions o;
  o.clock_mode = engine::Clock::Mode::Virtual;
  Rig rig;
  rig.eng = std::make_unique<engine::Engine>(o);
  rig.system = rig.eng->add_system(std::make_unique<engine::AnimationSystem>());
  auto clip = five_curve_clip();
  for (int i = 0; i < objects; ++i) {
    engine::GameObject* obj = rig.eng->scene().create_object("bobber");
    obj->add_component<Listener>();
    auto* anim = obj->add_component<engine::Animation>();
    anim->add_clip(clip, "Default");
    anim->play("Default");
  }
  return rig;
}

// The animation phase alone, as the frame calls it.
void BM_AnimatePass(benchmark::State& state) {
  Rig rig = make_rig(int(state.range(0)));
  // One untimed pass absorbs first-pass work. At 1/60 s a step, the 2 s clip loops every 120
  // passes.
  rig.system->animate(1.0 / 60);
  for (auto _ : state) rig.system->animate(1.0 / 60);
  // The inverted rate is seconds per object: 600 passes over 100 objects in 6 ms are 60,000
  // updates, so 100 ns each.
  state.counters["per_object_ns"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatePass)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Starting clips: play() binds the clip on first use, later plays reuse the binding.
void BM_RestartClips(benchmark::State& state) {
  Rig rig = make_rig(100);
  auto players = rig.eng->scene().find_components<engine::Animation>();
  for (auto _ : state)
    for (auto* p : players) p->play("Default");
}
BENCHMARK(BM_RestartClips)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
