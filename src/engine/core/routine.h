// Routines: C++20 coroutines that wait across frames. A routine waits for seconds of
// game time (stretched by pauses), of real time, for the next frame, for the next
// physics step, or for another routine it starts. Each belongs to a component and ends
// when that component's object is destroyed.
//
//   Routine Die(int wait) {
//     co_await wait_seconds(wait);
//     ...
//   }
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Scheduler;

// The time a delayed call counts: game time (stretched by pauses, still while the clock is
// held) or real time (goes on through both: an advertisement, a heartbeat).
enum class TimeBase { Game, Real };

class Routine {
 public:
  struct promise_type {
    Scheduler* scheduler = nullptr;
    std::uint32_t task = 0;                 // the scheduler's task this frame belongs to
    std::coroutine_handle<> continuation;  // the routine waiting for this one

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  bool valid() const { return static_cast<bool>(h_); }
  Handle release() { return std::exchange(h_, {}); }

  // Awaiting a routine runs it at once as part of this one; this one goes on when it ends.
  bool await_ready() const noexcept { return !h_; }
  std::coroutine_handle<> await_suspend(Handle parent) noexcept;
  void await_resume() const noexcept {}

 private:
  Handle h_;
};

// ---- what a routine can wait for ------------------------------------------------

struct WaitGameTime {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitRealTime {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitNextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

struct WaitNextPhysicsStep {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Seconds of game time: stops while the time scale is 0.
inline WaitGameTime wait_seconds(double seconds) { return {seconds}; }
// Seconds of real (unscaled) time: goes on while the game is paused.
inline WaitRealTime wait_real_seconds(double seconds) { return {seconds}; }
inline WaitNextFrame next_frame() { return {}; }
inline WaitNextPhysicsStep next_physics_step() { return {}; }

// Waits frame by frame until the condition holds (checked once per frame).
Routine wait_until(std::function<bool()> condition);

}  // namespace engine
