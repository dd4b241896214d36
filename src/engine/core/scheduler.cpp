/*
 * Drives coroutines as tasks in reusable slots and makes named component calls when their time
 * comes. Starting a routine runs it to its first wait; the awaitable then hands the suspended
 * frame to a wait method, which stores it as the task's leaf and queues the task, and a later pass
 * resumes it. Nested routines share the task of the routine that awaits them, so one slot stands
 * for a whole chain of frames. Stopping leaves queue entries in place; serials and generations
 * tell the passes which still count. Resumed code may start tasks or calls and so move the
 * vectors, hence slots are looked up again afterwards.
 */
#include "engine/core/scheduler.h"

#include <algorithm>
#include <exception>

#include "engine/core/clock.h"
#include "engine/core/component.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"

namespace engine {

// ---- routine plumbing ------------------------------------------------------------

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  // The promise lives inside the frame, so what is needed from it is copied out before destroy()
  // frees it. With a continuation the task lives on in the parent; the outermost routine has none,
  // so it ends the task and gives the slot back.
  promise_type& p = h.promise();
  std::coroutine_handle<> next = p.continuation;
  Scheduler* scheduler = p.scheduler;
  const std::uint32_t task = p.task;
  h.destroy();
  if (next) return next;  // the awaiting routine goes on at once
  if (scheduler) scheduler->task_finished(task);
  return std::noop_coroutine();
}

// Rethrows the current exception to get at its message. The error ends here: the coroutine then
// moves on to its final suspension, so an awaiting routine continues as though the child had
// finished normally.
void Routine::promise_type::unhandled_exception() {
  const std::string name = scheduler ? scheduler->task_name(task) : std::string("routine");
  try {
    throw;
  } catch (const std::exception& e) {
    log_error("Routine " + name + " stopped: " + e.what());
  } catch (...) {
    log_error("Routine " + name + " stopped by an unknown error");
  }
}

// Makes the awaited routine part of the parent's task, so a wait inside it becomes the leaf of
// that same task. Taking the handle out of h_ leaves the Routine object empty: from here the frame
// is freed at its own end or by destroy_task. Returning the child starts it without nesting
// another resume().
std::coroutine_handle<> Routine::await_suspend(Handle parent) noexcept {
  Handle child = std::exchange(h_, {});
  auto& pp = parent.promise();
  auto& cp = child.promise();
  cp.scheduler = pp.scheduler;
  cp.task = pp.task;
  cp.continuation = parent;
  return child;
}

void WaitGameTime::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.scheduler->wait_game(p.task, h, seconds);
}
void WaitRealTime::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.scheduler->wait_real(p.task, h, seconds);
}
void WaitNextFrame::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.scheduler->wait_frame(p.task, h);
}
void WaitNextPhysicsStep::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.scheduler->wait_physics(p.task, h);
}

// Tests the condition before the first wait, so one that already holds costs no frame. It is taken
// by value because the coroutine frame must keep it across the waits.
Routine wait_until(std::function<bool()> condition) {
  while (!condition()) co_await next_frame();
}

// ---- the scheduler -----------------------------------------------------------------

Scheduler::Scheduler(Clock& clock) : clock_(clock) {
  // Slot 0 of both tables is a placeholder; real tasks and calls start at 1, as do the loops that
  // stop or cancel them.
  tasks_.emplace_back();
  calls_.emplace_back();
}

Scheduler::~Scheduler() { stop_all(); }

std::uint32_t Scheduler::new_task(HandleId owner, std::string name) {
  std::uint32_t index;
  if (!free_tasks_.empty()) {
    index = free_tasks_.back();
    free_tasks_.pop_back();
  } else {
    index = std::uint32_t(tasks_.size());
    tasks_.emplace_back();
  }
  Task& t = tasks_[index];
  t.owner = owner;
  t.name = std::move(name);
  t.alive = true;
  t.running = false;
  t.stop_requested = false;
  ++t.generation;
  ++live_tasks_;
  // Owner index 0 stands for no owner. Such a task is not listed here, so it runs until it ends by
  // itself or stop_all takes it.
  if (owner.index) tasks_by_owner_[owner.index].push_back(index);
  return index;
}

void Scheduler::start(Routine routine, HandleId owner, std::string name) {
  Routine::Handle h = routine.release();
  if (!h) return;
  const std::uint32_t task = new_task(owner, std::move(name));
  // The promise must know its scheduler and task before the first resume, because the routine may
  // reach a wait at once and the awaitables go through both.
  h.promise().scheduler = this;
  h.promise().task = task;
  tasks_[task].leaf = h;
  resume(task);
}

void Scheduler::resume(std::uint32_t task) {
  Task& t = tasks_[task];
  if (!t.alive || !t.leaf) return;
  // The leaf stays empty while the frame runs and is filled again by its next wait, so a nested
  // resume of the same task returns at the check above.
  std::coroutine_handle<> leaf = std::exchange(t.leaf, {});
  t.running = true;
  leaf.resume();
  // `t` may have moved if a new task was created meanwhile; index again.
  Task& after = tasks_[task];
  after.running = false;
  if (after.alive && after.stop_requested) destroy_task(task);
}

void Scheduler::task_finished(std::uint32_t task) {
  Task& t = tasks_[task];
  if (!t.alive) return;
  t.alive = false;
  t.leaf = {};
  --live_tasks_;
  if (t.owner.index) {
    auto it = tasks_by_owner_.find(t.owner.index);
    if (it != tasks_by_owner_.end()) {
      std::erase(it->second, task);
      if (it->second.empty()) tasks_by_owner_.erase(it);
    }
  }
  // Invalidates entries still queued for this slot, even once it is reused. An entry with serial 3
  // fails after this makes it 4, and the next task's first wait takes 5.
  ++t.wait_serial;
  free_tasks_.push_back(task);
}

void Scheduler::destroy_task(std::uint32_t task) {
  Task& t = tasks_[task];
  if (!t.alive) return;
  if (t.running) {  // stopping itself, or its owner destroyed from inside it: finish after it yields
    t.stop_requested = true;
    return;
  }
  // Destroy the waiting frame and every routine that awaits it, innermost first.
  std::coroutine_handle<> frame = t.leaf;
  t.leaf = {};
  // Walks outward along the continuations: if A awaits B and B is waiting, the leaf is B and A
  // follows. The parent is read before destroy() because it is stored in the frame being freed.
  while (frame) {
    auto typed = Routine::Handle::from_address(frame.address());
    std::coroutine_handle<> parent = typed.promise().continuation;
    typed.promise().scheduler = nullptr;
    frame.destroy();
    frame = parent;
  }
  task_finished(task);
}

void Scheduler::stop_routines_of(HandleId owner) {
  auto it = tasks_by_owner_.find(owner.index);
  if (it == tasks_by_owner_.end()) return;
  // Works on a copy, since destroy_task leads to task_finished, which edits or erases this very
  // list. The map is keyed by slot index alone, so the whole handle is compared before a task is
  // stopped.
  const std::vector<std::uint32_t> tasks = it->second;
  for (std::uint32_t t : tasks)
    if (tasks_[t].owner == owner) destroy_task(t);
}

void Scheduler::stop_owner(HandleId owner) {
  stop_routines_of(owner);
  cancel_invoke(owner, {});
}

void Scheduler::stop_all() {
  for (std::uint32_t i = 1; i < tasks_.size(); ++i)
    if (tasks_[i].alive) {
      tasks_[i].running = false;
      destroy_task(i);
    }
  for (auto& c : calls_) c.active = false;
}

const std::string& Scheduler::task_name(std::uint32_t task) const {
  static const std::string unnamed = "routine";
  if (task >= tasks_.size() || tasks_[task].name.empty()) return unnamed;
  return tasks_[task].name;
}

// ---- waits ------------------------------------------------------------------------

void Scheduler::wait_game(std::uint32_t task, std::coroutine_handle<> leaf, double seconds) {
  Task& t = tasks_[task];
  t.leaf = leaf;
  game_waits_.push({clock_.time() + seconds, ++order_, task, ++t.wait_serial});
}

void Scheduler::wait_real(std::uint32_t task, std::coroutine_handle<> leaf, double seconds) {
  Task& t = tasks_[task];
  t.leaf = leaf;
  real_waits_.push({clock_.real_time_since_startup() + seconds, ++order_, task, ++t.wait_serial});
}

void Scheduler::wait_frame(std::uint32_t task, std::coroutine_handle<> leaf) {
  Task& t = tasks_[task];
  t.leaf = leaf;
  frame_waiters_.push_back({task, ++t.wait_serial});
}

void Scheduler::wait_physics(std::uint32_t task, std::coroutine_handle<> leaf) {
  Task& t = tasks_[task];
  t.leaf = leaf;
  physics_waiters_.push_back({task, ++t.wait_serial});
}

bool Scheduler::waiter_valid(std::uint32_t task, std::uint32_t serial) const {
  const Task& t = tasks_[task];
  return t.alive && t.wait_serial == serial && t.leaf;
}

void Scheduler::resume_physics_waiters() {
  if (physics_waiters_.empty()) return;
  std::vector<Waiter> batch;
  // Swapping empties the list first, so a routine that waits for a physics step again is queued
  // for the next call, and the loop is not disturbed by the new entry.
  batch.swap(physics_waiters_);
  for (const Waiter& w : batch)
    if (waiter_valid(w.task, w.serial)) resume(w.task);
}

void Scheduler::run_due(TimedHeap& heap, double now) {
  // Only waits made before this pass are considered, so a zero wait resumes next frame.
  const std::uint64_t horizon = order_;
  std::vector<Timed> later;
  while (!heap.empty() && heap.top().due <= now) {
    Timed top = heap.top();
    heap.pop();
    // If order_ is 7 when the pass begins, a routine resumed here that waits zero seconds gets
    // order 8. It is due already, but is set aside and pushed back after the loop; otherwise it
    // could keep this loop going for ever.
    if (top.order > horizon) {
      later.push_back(top);
      continue;
    }
    if (waiter_valid(top.task, top.serial)) resume(top.task);
  }
  for (const Timed& t : later) heap.push(t);
}

void Scheduler::resume_frame_waiters() {
  if (!frame_waiters_.empty()) {
    std::vector<Waiter> batch;
    batch.swap(frame_waiters_);
    for (const Waiter& w : batch)
      if (waiter_valid(w.task, w.serial)) resume(w.task);
  }
  if (!game_waits_.empty()) run_due(game_waits_, clock_.time());
  if (!real_waits_.empty()) run_due(real_waits_, clock_.real_time_since_startup());
  if (!due_calls_.empty()) run_due_calls(due_calls_, clock_.time());
  if (!real_due_calls_.empty()) run_due_calls(real_due_calls_, clock_.real_time_since_startup());
}

double Scheduler::now(TimeBase base) const {
  return base == TimeBase::Game ? clock_.time() : clock_.real_time_since_startup();
}

std::optional<double> Scheduler::seconds_until_due() const {
  if (!frame_waiters_.empty()) return 0.0;
  std::optional<double> soonest;
  auto consider = [&soonest](double seconds) { soonest = std::min(soonest.value_or(seconds), std::max(seconds, 0.0)); };
  // Game time runs at the time scale; while it stands still nothing on it falls due.
  if (const double scale = clock_.held() ? 0.0 : clock_.time_scale(); scale > 0) {
    if (!physics_waiters_.empty()) return 0.0;
    // Dividing by the scale turns game seconds into wall seconds: due at 12 with the time at 10
    // and a scale of 0.5 gives 4.
    if (!game_waits_.empty()) consider((game_waits_.top().due - clock_.time()) / scale);
    if (!due_calls_.empty()) consider((due_calls_.top().due - clock_.time()) / scale);
  }
  const double real_now = clock_.real_time_since_startup();
  if (!real_waits_.empty()) consider(real_waits_.top().due - real_now);
  if (!real_due_calls_.empty()) consider(real_due_calls_.top().due - real_now);
  return soonest;
}

// ---- delayed and repeating calls ------------------------------------------------------

void Scheduler::invoke(HandleId owner, std::string operation, double delay, double period, TimeBase base) {
  std::uint32_t index;
  if (!free_calls_.empty()) {
    index = free_calls_.back();
    free_calls_.pop_back();
  } else {
    index = std::uint32_t(calls_.size());
    calls_.emplace_back();
  }
  Call& c = calls_[index];
  c.owner = owner;
  c.operation = std::move(operation);
  c.due = now(base) + std::max(0.0, delay);
  c.period = period;
  c.base = base;
  c.active = true;
  // Slots are reused while old heap entries may still name them; the new generation makes
  // run_due_calls drop those.
  ++c.generation;
  schedule_call(index);
}

void Scheduler::schedule_call(std::uint32_t index) {
  const Call& c = calls_[index];
  (c.base == TimeBase::Game ? due_calls_ : real_due_calls_).push({c.due, ++order_, index, c.generation});
}

void Scheduler::cancel_invoke(HandleId owner, std::string_view operation) {
  for (std::uint32_t i = 1; i < calls_.size(); ++i) {
    Call& c = calls_[i];
    if (c.active && c.owner == owner && (operation.empty() || c.operation == operation)) {
      // The heap entry stays behind and is dropped when it comes up, as the call is then inactive
      // or the slot has a newer generation.
      c.active = false;
      free_calls_.push_back(i);
    }
  }
}

bool Scheduler::is_invoking(HandleId owner, std::string_view operation) const {
  for (const Call& c : calls_)
    if (c.active && c.owner == owner && (operation.empty() || c.operation == operation)) return true;
  return false;
}

std::size_t Scheduler::pending_invoke_count() const {
  std::size_t n = 0;
  for (const Call& c : calls_) n += c.active ? 1 : 0;
  return n;
}

void Scheduler::run_due_calls(CallHeap& heap, double now) {
  constexpr int kMaxRepeatsPerFrame = 100;  // a repeating call catches up at most this far
  const std::uint64_t horizon = order_;
  std::vector<DueCall> later;
  while (!heap.empty() && heap.top().due <= now) {
    DueCall top = heap.top();
    heap.pop();
    if (top.order > horizon) {
      later.push_back(top);
      continue;
    }
    if (calls_[top.call].generation != top.generation || !calls_[top.call].active) continue;
    int repeats = 0;
    while (true) {
      Call& c = calls_[top.call];
      Component* target = static_cast<Component*>(ObjectTable::get(c.owner));
      if (!target) {  // owner gone: the call dies with it
        c.active = false;
        free_calls_.push_back(top.call);
        break;
      }
      const bool repeating = c.period > 0;
      if (!repeating) {
        // A one-shot call gives up its slot before it runs, so the operation may invoke itself
        // again and even receive this same slot.
        c.active = false;
        free_calls_.push_back(top.call);
      }
      // Copied because the operation may add calls, which can move calls_ or overwrite this slot
      // while the name is still in use.
      const std::string operation = c.operation;
      call_operation(*target, operation, {});
      if (!repeating) break;
      Call& again = calls_[top.call];  // the call may have cancelled itself
      if (!again.active || again.generation != top.generation) break;
      // Stepping from the due time, not from now, keeps the rhythm. With period 0.5, due 1.0 and
      // now 2.2 it runs for 1.0, 1.5 and 2.0, then queues 2.5.
      again.due += again.period;
      if (again.due > now || ++repeats >= kMaxRepeatsPerFrame) {
        // With period 0.5, due 0 and now 80, a hundred calls bring due to 50; the missed rest is
        // dropped and the next call is set for 80.5.
        if (again.due <= now) again.due = now + again.period;  // too far behind: rebase
        later.push_back({again.due, ++order_, top.call, again.generation});
        break;
      }
    }
  }
  for (const DueCall& d : later) heap.push(d);
}

}  // namespace engine
