/*
 * Each begin_frame measures or steps the time once, adds it to the unscaled and game totals, and
 * converts game time into whole physics steps. What is left in the accumulator carries over to the
 * next frame and gives the drawing fraction.
 */
#include "engine/core/clock.h"

#include <algorithm>
#include <cmath>

namespace engine {

Clock::Clock() : start_(SteadyClock::now()), last_frame_(start_) {}

void Clock::set_mode(Mode mode) {
  mode_ = mode;
  // Virtual frames do not update last_frame_, so the next real frame counts as 1/60 s instead of
  // the whole gap.
  first_frame_ = true;
}

double Clock::real_time_since_startup() const {
  if (mode_ == Mode::Virtual) return unscaled_time_;
  return std::chrono::duration<double>(SteadyClock::now() - start_).count();
}

int Clock::begin_frame() {
  double dt;
  if (mode_ == Mode::Virtual) {
    dt = virtual_step_;
  } else {
    const auto now = SteadyClock::now();
    dt = first_frame_ ? 1.0 / 60.0 : std::chrono::duration<double>(now - last_frame_).count();
    last_frame_ = now;
  }
  first_frame_ = false;
  dt = std::max(dt, 0.0);
  unscaled_frame_time_ = dt;
  unscaled_time_ += dt;
  frame_time_ = held_ ? 0 : std::min(dt, kMaxFrameTime) * time_scale_;
  time_ += frame_time_;
  ++frame_count_;

  // Physics follows game time in fixed steps; a long frame catches up at most
  // kMaxFrameTime worth of steps and drops the rest.
  physics_accumulator_ += frame_time_;
  // Rounds 16.67 up to 17 steps. At time scale 3 a capped frame owes 50: 17 run, and the 0.66 s
  // left is cut to one step.
  const int max_steps = int(std::ceil(kMaxFrameTime / kPhysicsStep));
  int steps = 0;
  // A small tolerance keeps 0.02 + 0.02 + ... from missing a step to rounding.
  while (physics_accumulator_ + 1e-9 >= kPhysicsStep && steps < max_steps) {
    physics_accumulator_ -= kPhysicsStep;
    ++steps;
  }
  if (steps == max_steps) physics_accumulator_ = std::min(physics_accumulator_, kPhysicsStep);
  // The tolerance can take a step up to 1e-9 s early, leaving a tiny negative remainder.
  if (physics_accumulator_ < 0) physics_accumulator_ = 0;
  return steps;
}

double Clock::physics_step_fraction() const {
  return std::clamp(physics_accumulator_ / kPhysicsStep, 0.0, 1.0);
}

double Clock::remaining_frame_budget(double target_fps) const {
  if (mode_ != Mode::Real || target_fps <= 0) return 0;
  const double elapsed = std::chrono::duration<double>(SteadyClock::now() - last_frame_).count();
  return std::max(0.0, 1.0 / target_fps - elapsed);
}

}  // namespace engine
