#include "engine/core/engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "engine/log/log.h"
#include "engine/install/asset_folder.h"
#include "engine/prefs/preference_store.h"

namespace engine {

namespace {
// Engines alive on this thread, oldest first: when the current one goes, the newest other
// one is current.
std::vector<Engine*>& live_engines() {
  thread_local std::vector<Engine*> engines;
  return engines;
}
}  // namespace

Engine::Engine(EngineOptions options)
    : options_(std::move(options)), random_(options_.seed), server_(options_.server) {
  live_engines().push_back(this);
  make_current();
  clock_.set_mode(options_.clock_mode);
  scheduler_ = std::make_unique<Scheduler>(clock_);
  if (!options_.profile_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(options_.profile_dir, ec);
    log_.open_file((options_.profile_dir / "log.txt").string());
    prefs_ = std::make_unique<PreferenceStore>(options_.profile_dir / "prefs.db");
  }
  assets_ = std::make_unique<Assets>(*this, options_.asset_dir.empty() ? default_asset_folder() : options_.asset_dir);
  scenes_ = std::make_unique<SceneManager>(*this);
}

Engine::~Engine() {
  {
    Scope scope(*this);
    // Objects first (their destroy hooks may still use systems), then the systems.
    scenes_.reset();
    scheduler_->stop_all();
    assets_.reset();
    while (!systems_.empty()) systems_.pop_back();
    system_types_.clear();
    locals_.clear();
    prefs_.reset();
  }
  auto& live = live_engines();
  std::erase(live, this);
  if (current_ == this) install(live.empty() ? nullptr : live.back());
}

void Engine::make_current() { install(this); }

void Engine::install(Engine* e) {
  current_ = e;
  log_set_channel(e ? &e->log() : nullptr);
  RandomStreams::use(e ? &e->random() : nullptr);
}

void Engine::restore(Engine* e) {
  // The engine that was current may have gone meanwhile.
  const auto& live = live_engines();
  install(std::find(live.begin(), live.end(), e) != live.end() ? e : nullptr);
}

Engine& Engine::current() {
  if (!current_) throw std::logic_error("no engine is running");
  return *current_;
}

bool Engine::has_current() { return current_ != nullptr; }

PreferenceStore& Engine::prefs() {
  if (!prefs_) {
    // Without a profile the store lives in memory (tools and tests that need none).
    prefs_ = std::make_unique<PreferenceStore>(":memory:");
  }
  return *prefs_;
}

int Engine::add_scene_built_hook(std::function<void(Scene&)> hook) {
  const int id = next_hook_id_++;
  scene_built_hooks_.emplace_back(id, std::move(hook));
  return id;
}

void Engine::remove_scene_built_hook(int id) {
  std::erase_if(scene_built_hooks_, [id](const auto& h) { return h.first == id; });
}

void Engine::notify_scene_built(Scene& scene) {
  for (auto& s : systems_) s->scene_built(scene);
  for (auto hooks = scene_built_hooks_; auto& [id, hook] : hooks) {
    try {
      hook(scene);
    } catch (const std::exception& e) {
      log_error("Scene " + scene.name() + ": a scene-built step failed: " + e.what());
    }
  }
}

void Engine::notify_scene_loaded(Scene& scene) {
  for (auto& s : systems_) s->scene_loaded(scene);
}

void Engine::notify_scene_unloading(Scene& scene) {
  for (auto& s : systems_) s->scene_unloading(scene);
}

// The frame, in order (docs/architecture.md keeps this list):
//  1. clock: frame times and the number of physics steps due
//  2. systems' begin_frame: window events and input
//  3. pending starts
//  4. each physics step: physics hooks, the simulation with trigger events, routines
//     waiting for the physics step
//  5. systems' before_frame_hooks (widget events), frame hooks
//  6. routines and delayed calls that are due
//  7. animation
//  8. after-frame hooks
//  9. widget layout, the immediate-mode interface pass, drawing, sound
// 10. destruction of what was destroyed during the frame; a requested scene switch
void Engine::run_frame() {
  Scope scope(*this);
  in_frame_ = true;
  int steps = clock_.begin_frame();
  for (auto& s : systems_) s->begin_frame();

  Scene* scene = &scenes_->active();
  if (scene->editing()) steps = 0;  // a scene open in the editor holds still
  scene->run_pending_starts();

  for (int i = 0; i < steps; ++i) {
    clock_.set_in_physics_step(true);
    scene->run_physics_hooks();
    for (auto& s : systems_) s->physics_step(Clock::kPhysicsStep);
    clock_.set_in_physics_step(false);
    scheduler_->resume_physics_waiters();
    scene->run_pending_starts();
  }

  for (auto& s : systems_) s->before_frame_hooks();
  scene->run_frame_hooks();
  scheduler_->resume_frame_waiters();
  scene->run_pending_starts();
  for (auto& s : systems_) s->animate(clock_.frame_time());
  scene->run_late_frame_hooks();

  for (auto& s : systems_) s->before_render();
  scene->run_gui_hooks();
  for (auto& s : systems_) s->render();
  for (auto& s : systems_) s->end_frame();

  scene->flush_destroyed();
  in_frame_ = false;
  scenes_->end_of_frame();
}

void Engine::run_frames(int count) {
  for (int i = 0; i < count && !quit_requested(); ++i) run_frame();
}

void Engine::run_for(double seconds) {
  const double end = clock_.unscaled_time() + seconds;
  // A tiny tolerance so that 60 frames of 1/60 s make one second.
  auto reached = [&] { return clock_.unscaled_time() + 1e-9 >= end; };
  if (clock_.mode() == Clock::Mode::Real) {
    run_paced(0, {.done = reached});
    return;
  }
  while (!reached() && !quit_requested()) run_frame();
}

int Engine::run_paced(double hz, const PacedRun& run) {
  using SteadyClock = std::chrono::steady_clock;
  auto next = SteadyClock::now();
  while (!quit_requested() && !(run.done && run.done())) {
    const auto start = SteadyClock::now();
    run_frame();
    const auto end = SteadyClock::now();
    if (run.after_frame) run.after_frame(std::chrono::duration<double>(end - start).count());
    const double rate = hz > 0 ? hz : frame_rate();
    if (clock_.mode() != Clock::Mode::Real || rate <= 0) continue;
    const auto period = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(1.0 / rate));
    next += period;
    // Late by more than a frame (a slow load, a debugger): start again from now.
    if (next + period < end) next = end;
    if (run.done && run.done()) continue;
    const bool rest = run.may_rest && run.wait && run.may_rest();
    clock_.set_held(rest);
    if (rest) {
      // No frame until real-time work is due (never sooner than the frame's period), or
      // until something comes.
      constexpr double kLongestWait = 3600;
      const auto now = SteadyClock::now();
      const double due = std::min(scheduler_->seconds_until_due().value_or(kLongestWait), kLongestWait);
      const auto wake = std::max(next, now + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(due)));
      if (wake > now) run.wait(std::chrono::duration<double>(wake - now).count());
      next = SteadyClock::now();
      continue;
    }
    if (next > end) std::this_thread::sleep_until(next);
  }
  clock_.set_held(false);
  return exit_code();
}

void Engine::request_quit(int exit_code) {
  if (!quit_code_) quit_code_ = exit_code;
}

// ---- conveniences ----------------------------------------------------------------------

void keep_across_scenes(GameObject& object) {
  if (Scene* scene = object.scene()) scene->keep_across_scenes(object);
}

void destroy(GameObject* object, double delay) {
  if (!object) return;
  Scene* scene = object->scene();
  if (!scene) return;
  if (delay <= 0) {
    scene->destroy(*object);
    return;
  }
  // Destroy later on game time: a routine owned by nobody that checks the target lives.
  Handle<GameObject> target(object);
  auto later = [](Handle<GameObject> target, double delay) -> Routine {
    co_await wait_seconds(delay);
    if (GameObject* o = target.get())
      if (o->scene()) o->scene()->destroy(*o);
  };
  if (Engine* engine = scene->engine()) engine->scheduler().start(later(target, delay), {}, "destroy later");
}

void destroy(Component* component) {
  if (component && component->game_object().scene()) component->game_object().scene()->destroy(*component);
}

}  // namespace engine
