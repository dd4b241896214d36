// The engine: owns the clock, the scheduler, the active scene, the asset cache, the
// preference store, the systems and its own log, random generators and per-engine
// state, and runs frames in a fixed order. Several engines may live in one process (a
// host and its clients in a test, or engines on threads of their own). Code reaches its
// engine from what it works on: a component's or object's engine(), a system's engine(),
// a scene's engine(). Each thread also has a current engine (made so by Scope for a frame,
// a scene load or a console command; a new engine is current on its thread until another
// runs there): it decides where that thread's log lines and shared random draws go, and
// only entry points and tests ask for it (Engine::current()). An engine lives and runs on
// the thread that made it.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/clock.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scheduler.h"
#include "engine/core/system.h"
#include "engine/math/random.h"

namespace engine {

class PreferenceStore;

struct EngineOptions {
  bool headless = true;
  std::filesystem::path profile_dir;  // empty: no store, no log file
  std::filesystem::path asset_dir;    // empty: the built-in asset folder
  Clock::Mode clock_mode = Clock::Mode::Virtual;
  std::optional<std::uint64_t> seed;
  bool server = false;  // a dedicated server (--server)
};

class Engine {
 public:
  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& current();
  static bool has_current();

  // Makes an engine current (with its log and random generators) until the end of the
  // scope, then restores the one that was.
  class Scope {
   public:
    // Inline: a frame of the engine that is already current pays two comparisons.
    explicit Scope(Engine& engine) : previous_(current_) {
      if (previous_ != &engine) install(&engine);
    }
    ~Scope() {
      if (current_ != previous_) restore(previous_);
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Engine* previous_;
  };
  // Makes it current until another engine is (what a new engine does at first).
  void make_current();

  const EngineOptions& options() const { return options_; }
  // True when there are no graphics (null device): dedicated server, tests, --headless.
  bool headless() const { return options_.headless; }
  Clock& clock() { return clock_; }
  Scheduler& scheduler() { return *scheduler_; }
  Assets& assets() { return *assets_; }
  SceneManager& scenes() { return *scenes_; }
  Scene& scene() { return scenes_->active(); }
  PreferenceStore& prefs();
  bool has_prefs() const { return prefs_ != nullptr; }
  // This engine's log: its log.txt and sinks (LogCapture(eng.log())).
  LogChannel& log() { return log_; }
  RandomStreams& random() { return random_; }
  // A dedicated server: set from the options, read by the boot scene.
  bool server() const { return server_; }
  void set_server(bool on) { server_ = on; }

  // State of another engine module kept per engine (the overlay queue, the frame's
  // immediate labels, the graphics device type): created on first use, destroyed with
  // the engine after its systems.
  template <class T>
  T& local() {
    const TypeKey key = type_key<T>();
    for (auto& [type, object] : locals_)
      if (type == key) return *static_cast<T*>(object.get());
    auto object = std::make_shared<T>();
    T& ref = *object;
    locals_.emplace_back(key, std::move(object));
    return ref;
  }

  // ---- systems ----------------------------------------------------------------------
  template <class S>
  S* add_system(std::unique_ptr<S> system) {
    S* raw = system.get();
    static_cast<System*>(raw)->engine_ = this;
    system_types_.emplace_back(type_key<S>(), raw);
    systems_.push_back(std::move(system));
    raw->added();
    return raw;
  }
  template <class S>
  S* system() const {
    for (auto& [type, s] : system_types_)
      if (type == type_key<S>()) return static_cast<S*>(s);
    for (auto& s : systems_)
      if (auto* typed = dynamic_cast<S*>(s.get())) return typed;
    return nullptr;
  }
  const std::vector<std::unique_ptr<System>>& systems() const { return systems_; }

  // ---- running ---------------------------------------------------------------------
  void run_frame();
  void run_frames(int count);
  // Runs frames until `seconds` of unscaled time have passed (on the real clock, paced).
  void run_for(double seconds);

  // ---- pacing: the loop of the game, the console's real-time mode and a server ----------
  struct PacedRun {
    std::function<bool()> done;               // stops the run when it returns true
    std::function<void(double)> after_frame;  // with the seconds the frame itself took
    // A run that may rest (a server with nobody to serve), asked after each frame. While it
    // rests game time is held (Clock::held) and the next frame waits in `wait` until real-time
    // work falls due (a real-time wait or call) or `wait` returns early because something
    // came (a socket, a signal); `wait(seconds)` returns within `seconds`.
    std::function<bool()> may_rest;
    std::function<void(double)> wait;
  };
  // Runs frames until quit is asked (or `run.done`), each starting 1/hz s of wall time
  // after the one before, sleeping in between; hz 0 takes frame_rate(). A frame that runs
  // late starts the next at once but never a burst to catch up. On the virtual clock
  // nothing sleeps (nor rests). Returns the exit code.
  int run_paced(double hz = 0, const PacedRun& run = {});
  // The frames per second paced runs aim at when not told: 60 unless set (a window with
  // vertical sync and no target says 0: the swap paces it). Asked again every frame.
  void set_frame_rate(std::function<double()> rate) { frame_rate_ = std::move(rate); }
  double frame_rate() const { return frame_rate_ ? frame_rate_() : 60.0; }
  void request_quit(int exit_code = 0);
  bool quit_requested() const { return quit_code_.has_value(); }
  // True while run_frame is running (hooks, routines, systems).
  bool in_frame() const { return in_frame_; }
  int exit_code() const { return quit_code_.value_or(0); }
  // ---- scene switches ------------------------------------------------------------------
  // Runs after a scene's objects are built and before any of them starts
  // (and before the old scene goes). Returns an id for remove_scene_built_hook.
  int add_scene_built_hook(std::function<void(Scene&)> hook);
  void remove_scene_built_hook(int id);

  // Called by the scene manager around a scene switch.
  void notify_scene_built(Scene& scene);
  void notify_scene_loaded(Scene& scene);
  void notify_scene_unloading(Scene& scene);

 private:
  // Makes `e` (or none) current, with its log channel and random generators.
  static void install(Engine* e);
  // Makes `e` current again if it still lives, else none.
  static void restore(Engine* e);
  // Each thread has its own current engine (and with it its log channel and random streams).
  static inline thread_local Engine* current_ = nullptr;

  EngineOptions options_;
  LogChannel log_;
  RandomStreams random_;
  bool server_ = false;
  Clock clock_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<PreferenceStore> prefs_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::unique_ptr<System>> systems_;
  // Which type each system was added as and each module's state is, by a key per type: both
  // are looked up many times a frame (every sound's volume change asks for the audio system),
  // and comparing std::type_index compares type names.
  using TypeKey = const void*;
  template <class T>
  static TypeKey type_key() {
    static const char key = 0;
    return &key;
  }
  std::vector<std::pair<TypeKey, System*>> system_types_;
  std::vector<std::pair<int, std::function<void(Scene&)>>> scene_built_hooks_;
  int next_hook_id_ = 1;
  std::vector<std::pair<TypeKey, std::shared_ptr<void>>> locals_;
  std::function<double()> frame_rate_;
  std::optional<int> quit_code_;
  bool in_frame_ = false;
};

// ---- conveniences for game code (each acts on its object's scene and engine) -------------
// Keeps the object's tree alive across scene switches.
void keep_across_scenes(GameObject& object);
// At the end of the frame, or after `delay` seconds of game time.
void destroy(GameObject* object, double delay = 0);
void destroy(Component* component);

}  // namespace engine
