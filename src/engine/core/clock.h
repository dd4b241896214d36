// The engine's clock. Game code reads time only from here, so that the same code runs
// on wall time (play) or on a virtual clock that advances by a set step without
// sleeping (tests, scripts, benchmarks): a minute of play headless takes milliseconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
 public:
  enum class Mode { Real, Virtual };
  static constexpr double kPhysicsStep = 0.02;
  static constexpr double kMaxFrameTime = 1.0 / 3.0;  // longer frames are counted as this

  Clock();

  Mode mode() const { return mode_; }
  void set_mode(Mode mode);
  double virtual_step() const { return virtual_step_; }
  void set_virtual_step(double seconds) { virtual_step_ = seconds > 0 ? seconds : virtual_step_; }

  // Duration of this frame in game time (scaled, capped); inside a physics step, the step.
  double frame_time() const { return in_physics_step_ ? kPhysicsStep : frame_time_; }
  double unscaled_frame_time() const { return unscaled_frame_time_; }
  double time_scale() const { return time_scale_; }
  void set_time_scale(double scale) { time_scale_ = scale < 0 ? 0 : scale; }
  // While held, game time stands still whatever the time scale: frames measure real time but
  // add no game time and take no physics steps (a resting server: nothing in its world moves).
  // Apart from the time scale, so that game code pausing and resuming play cannot end a hold.
  bool held() const { return held_; }
  void set_held(bool held) { held_ = held; }
  // Game time since start-up: stops while the time scale is 0.
  double time() const { return time_; }
  double unscaled_time() const { return unscaled_time_; }
  double time_since_level_load() const { return time_ - level_load_time_; }
  // Real time since start-up (virtual in virtual mode).
  double real_time_since_startup() const;
  double physics_step() const { return kPhysicsStep; }
  std::uint64_t frame_count() const { return frame_count_; }
  bool in_physics_step() const { return in_physics_step_; }
  // How far game time has run past the last physics step, as a share of a step (0 to
  // 1): what moving bodies are drawn at between their last two steps. It holds still
  // while the time scale is 0.
  double physics_step_fraction() const;

  // ---- driven by the engine ------------------------------------------------------
  // Starts a frame: measures (or steps) the time and returns how many physics steps
  // are due, at most enough to cover kMaxFrameTime.
  int begin_frame();
  void set_in_physics_step(bool v) { in_physics_step_ = v; }
  void mark_level_load() { level_load_time_ = time_; }
  // Real mode: how long to sleep to keep a target frame rate (0 when none is set).
  double remaining_frame_budget(double target_fps) const;

 private:
  using SteadyClock = std::chrono::steady_clock;
  Mode mode_ = Mode::Real;
  double virtual_step_ = 1.0 / 60.0;
  double time_scale_ = 1.0;
  bool held_ = false;
  double frame_time_ = 0, unscaled_frame_time_ = 0;
  double time_ = 0, unscaled_time_ = 0, level_load_time_ = 0;
  double physics_accumulator_ = 0;
  std::uint64_t frame_count_ = 0;
  bool in_physics_step_ = false;
  SteadyClock::time_point start_, last_frame_;
  bool first_frame_ = true;
};

}  // namespace engine
