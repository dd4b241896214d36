// The scheduler: resumes waiting routines and makes delayed and repeating calls by name.
// Routines due on game time sit in a heap, so a routine that is not due costs nothing
// per frame. Everything a component scheduled stops when the component is destroyed.
#pragma once

#include <coroutine>
#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace engine {

class Clock;
class Component;

class Scheduler {
 public:
  explicit Scheduler(Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the routine at once until its first wait. `owner` may be empty (an engine task).
  void start(Routine routine, HandleId owner, std::string name = {});
  void stop_owner(HandleId owner);  // routines and delayed calls of a destroyed component
  void stop_routines_of(HandleId owner);
  void stop_all();

  void invoke(HandleId owner, std::string operation, double delay, double period = -1, TimeBase base = TimeBase::Game);
  void cancel_invoke(HandleId owner, std::string_view operation);  // empty name: all
  bool is_invoking(HandleId owner, std::string_view operation) const;

  // ---- frame phases (called by the engine) ----------------------------------------
  // Routines waiting for the next physics step.
  void resume_physics_waiters();
  // Frame waiters, due game-time and real-time waits, and due calls.
  void resume_frame_waiters();

  // Wall seconds until the next routine or delayed call is due: 0 when a routine waits for the
  // next frame (or, while game time runs, the next physics step); what waits on game time
  // counts only while it runs. Nothing when nothing waits on time. An entry cancelled since it
  // was queued may make it early, never late.
  std::optional<double> seconds_until_due() const;

  std::size_t routine_count() const { return live_tasks_; }
  std::size_t pending_invoke_count() const;

  // ---- used by the awaitables ---------------------------------------------------------
  void wait_game(std::uint32_t task, std::coroutine_handle<> leaf, double seconds);
  void wait_real(std::uint32_t task, std::coroutine_handle<> leaf, double seconds);
  void wait_frame(std::uint32_t task, std::coroutine_handle<> leaf);
  void wait_physics(std::uint32_t task, std::coroutine_handle<> leaf);
  void task_finished(std::uint32_t task);
  const std::string& task_name(std::uint32_t task) const;

 private:
  struct Task {
    std::coroutine_handle<> leaf;  // the innermost frame, the one that waits
    HandleId owner;
    std::string name;
    std::uint32_t generation = 0;
    std::uint32_t wait_serial = 0;  // bumps on every wait; stale queue entries are skipped
    bool alive = false;
    bool running = false;  // being resumed right now (stop requests are deferred)
    bool stop_requested = false;
  };
  struct Timed {
    double due;
    std::uint64_t order;  // first scheduled, first resumed among equal due times
    std::uint32_t task;
    std::uint32_t serial;
    bool operator>(const Timed& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  struct Waiter {
    std::uint32_t task;
    std::uint32_t serial;
  };
  struct Call {
    HandleId owner;
    std::string operation;
    double due = 0;
    double period = -1;
    TimeBase base = TimeBase::Game;
    bool active = false;
    std::uint32_t generation = 0;
  };
  struct DueCall {
    double due;
    std::uint64_t order;
    std::uint32_t call;
    std::uint32_t generation;
    bool operator>(const DueCall& o) const { return due != o.due ? due > o.due : order > o.order; }
  };
  using TimedHeap = std::priority_queue<Timed, std::vector<Timed>, std::greater<>>;
  using CallHeap = std::priority_queue<DueCall, std::vector<DueCall>, std::greater<>>;

  std::uint32_t new_task(HandleId owner, std::string name);
  void resume(std::uint32_t task);
  void destroy_task(std::uint32_t task);
  bool waiter_valid(std::uint32_t task, std::uint32_t serial) const;
  void run_due(TimedHeap& heap, double now);
  void run_due_calls(CallHeap& heap, double now);
  double now(TimeBase base) const;
  void schedule_call(std::uint32_t index);

  Clock& clock_;
  std::vector<Task> tasks_;  // index 0 unused
  std::vector<std::uint32_t> free_tasks_;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> tasks_by_owner_;  // owner slot -> tasks
  std::size_t live_tasks_ = 0;
  std::uint64_t order_ = 0;

  TimedHeap game_waits_, real_waits_;
  std::vector<Waiter> frame_waiters_, physics_waiters_;

  std::vector<Call> calls_;
  std::vector<std::uint32_t> free_calls_;
  CallHeap due_calls_, real_due_calls_;  // on game time, on real time
};

}  // namespace engine
