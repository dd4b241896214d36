/*
 * Checks when the scheduler runs routines, delayed calls and repeating calls, measured against
 * game time, real time and frames. A test puts a Recorder on a new object, schedules work through
 * it, advances the engine with run_for or frames, then reads what changed: the counter, a local
 * passed by reference, the log or the scheduler's own counts. Some tests also scale or hold the
 * clock between advances, so the order of those steps decides the expected numbers.
 */
#include <gtest/gtest.h>

#include "engine/core/routine.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;
using core_test::Recorder;

namespace {

class Scheduling : public testing_support::EngineTest {
 protected:
  Scheduling() { core_test::register_test_classes(); }
  Recorder* recorder() { return make("Owner")->add_component<Recorder>(); }
};

// Keeps references to finished_at and clock across the wait, so both must outlive the routine. The
// finish is stamped in unscaled time so that both kinds of wait compare on one scale.
Routine wait_game(double seconds, double& finished_at, Clock& clock) {
  co_await wait_seconds(seconds);
  finished_at = clock.unscaled_time();
}

Routine wait_real(double seconds, double& finished_at, Clock& clock) {
  co_await wait_real_seconds(seconds);
  finished_at = clock.unscaled_time();
}

TEST_F(Scheduling, GameTimeWaitStretchesByThePauseRealTimeWaitDoesNot) {
  Recorder* r = recorder();
  double game_done = -1, real_done = -1;
  r->start_routine(wait_game(4.0, game_done, eng().clock()));
  r->start_routine(wait_real(4.0, real_done, eng().clock()));
  run_for(1.0);
  eng().clock().set_time_scale(0);  // paused for 2 s
  run_for(2.0);
  eng().clock().set_time_scale(1);
  // By now 5.9 s have passed for real but only 1.0 + 2.9 = 3.9 s of game time, so just the real
  // wait is over. The 0.2 s further down takes game time to 4.1.
  run_for(2.9);
  EXPECT_NEAR(real_done, 4.0, 1.0 / 60 + 1e-9);
  EXPECT_LT(game_done, 0) << "not yet: 4 s of game time plus the 2 s pause";
  run_for(0.2);
  EXPECT_NEAR(game_done, 6.0, 1.0 / 60 + 1e-9);
}

TEST_F(Scheduling, RoutinesRunAtOnceUntilTheirFirstWait) {
  Recorder* r = recorder();
  int steps = 0;
  // Takes steps as a parameter, since captures live in the lambda object and not in the
  // coroutine's own frame.
  auto routine = [](int& steps) -> Routine {
    ++steps;
    co_await next_frame();
    ++steps;
    co_await next_physics_step();
    ++steps;
  };
  r->start_routine(routine(steps));
  EXPECT_EQ(steps, 1);
  frames(1);
  EXPECT_EQ(steps, 2);
  frames(3);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(eng().scheduler().routine_count(), 0u);
}

TEST_F(Scheduling, AwaitingARoutineRunsItAsPartOfTheCaller) {
  Recorder* r = recorder();
  std::vector<int> order;
  auto inner = [](std::vector<int>& order) -> Routine {
    order.push_back(2);
    co_await wait_seconds(0.5);
    order.push_back(3);
  };
  auto outer = [inner](std::vector<int>& order) -> Routine {
    order.push_back(1);
    co_await inner(order);
    order.push_back(4);
  };
  r->start_routine(outer(order));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  run_for(0.6);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Scheduling, EverythingOfADestroyedObjectStops) {
  Recorder* r = recorder();
  const Value args[] = {Value(100), Value(0.1f)};
  r->start_routine("Count", args);
  r->invoke("Bump", 0.5);
  r->invoke_repeating("Bump", 0.1, 0.1);
  run_for(0.25);
  EXPECT_GT(r->counter, 0);
  // The repeating call has come due at 0.1 and 0.2 while the single one at 0.5 still waits, so
  // both are cut off midway. From here r points into a destroyed object, which is why only the
  // scheduler is asked.
  destroy(&r->game_object());
  frames(1);
  EXPECT_EQ(eng().scheduler().routine_count(), 0u);
  EXPECT_EQ(eng().scheduler().pending_invoke_count(), 0u);
  run_for(1.0);  // nothing left to touch the dead object
}

TEST_F(Scheduling, RepeatingCallsKeepTheirCadence) {
  Recorder* r = recorder();
  r->invoke_repeating("Bump", 0.5, 0.01);  // faster than frames: catches up within each frame
  run_for(0.5 + 1.0 + 1e-6);
  // Due at 0.50, 0.51 and so on to 1.50 makes 101 calls; the margin covers rounding at the ends.
  EXPECT_NEAR(r->counter, 101, 1);
  r->cancel_invoke("Bump");
  EXPECT_FALSE(r->is_invoking("Bump"));
  const int before = r->counter;
  run_for(1.0);
  EXPECT_EQ(r->counter, before);
}

TEST_F(Scheduling, DelayedCallWaitsGameTimeAndCanBeCancelled) {
  Recorder* r = recorder();
  r->invoke("Bump", 1.0);
  r->invoke("Add", 0.0);  // Add needs an argument: logs when due, changes nothing
  EXPECT_TRUE(r->is_invoking("Bump"));
  eng().clock().set_time_scale(0);
  run_for(2.0);
  EXPECT_EQ(r->counter, 0);
  eng().clock().set_time_scale(1);
  run_for(1.05);
  EXPECT_EQ(r->counter, 1);
  EXPECT_TRUE(log.has_error_containing("Recorder.Add takes 1 argument(s)"));
  r->invoke("Bump", 0.5);
  r->cancel_all_invokes();
  run_for(1.0);
  EXPECT_EQ(r->counter, 1);
}

TEST_F(Scheduling, ACallOnRealTimeGoesOnWhileGameTimeIsHeld) {
  Recorder* game = recorder();
  Recorder* real = recorder();
  game->invoke_repeating("Bump", 0.5, 0.5);
  real->invoke_repeating("Bump", 0.5, 0.5, TimeBase::Real);
  eng().clock().set_held(true);
  // Real calls fall at 0.5, 1.0, 1.5 and 2.0; the extra microsecond keeps rounding from losing the
  // last.
  run_for(2.0 + 1e-6);
  EXPECT_EQ(game->counter, 0);
  EXPECT_EQ(real->counter, 4);
  EXPECT_DOUBLE_EQ(eng().clock().time(), 0.0) << "no game time passes while held";
  eng().clock().set_held(false);
  run_for(1.0 + 1e-6);
  // The held 2 s are not made up: only the calls at 0.5 and 1.0 of game time have run.
  EXPECT_EQ(game->counter, 2);
  EXPECT_EQ(real->counter, 6);
}

// What a loop that sleeps asks: how long until anything waiting on time falls due.
TEST_F(Scheduling, SecondsUntilDueCountsWhatCanFallDue) {
  Scheduler& scheduler = eng().scheduler();
  EXPECT_FALSE(scheduler.seconds_until_due()) << "nothing waits";
  Recorder* r = recorder();
  r->invoke("Bump", 2.0);
  EXPECT_NEAR(*scheduler.seconds_until_due(), 2.0, 1e-9);
  eng().clock().set_time_scale(0.5);
  EXPECT_NEAR(*scheduler.seconds_until_due(), 4.0, 1e-9) << "game time runs at half speed";
  eng().clock().set_held(true);
  EXPECT_FALSE(scheduler.seconds_until_due()) << "held game time never brings it due";
  r->invoke("Bump", 1.5, TimeBase::Real);
  EXPECT_NEAR(*scheduler.seconds_until_due(), 1.5, 1e-9);
  eng().clock().set_held(false);
  eng().clock().set_time_scale(1);
  // With 2.0 game, 1.5 real and this 0.25 pending, the soonest wins.
  r->invoke("Bump", 0.25);
  EXPECT_NEAR(*scheduler.seconds_until_due(), 0.25, 1e-9);
  r->start_routine(r->Count(3, 0));  // a routine that waits for the next frame
  EXPECT_EQ(*scheduler.seconds_until_due(), 0.0);
}

TEST_F(Scheduling, UnknownOperationForADelayedCallIsAnError) {
  Recorder* r = recorder();
  // The name is checked at the call itself, before a frame runs, while a wrong argument count is
  // only reported when due.
  r->invoke("Missing", 0.1);
  EXPECT_TRUE(log.has_error_containing("has no operation \"Missing\""));
  EXPECT_FALSE(r->is_invoking("Missing"));
}

TEST_F(Scheduling, AFailingRoutineLogsAndEndsWithoutStoppingOthers) {
  Recorder* r = recorder();
  // Throws after a wait, so the exception rises while a frame resumes the routine, not inside
  // start_routine.
  auto failing = []() -> Routine {
    co_await next_frame();
    throw std::runtime_error("missing object");
  };
  int ticks = 0;
  auto ticking = [](int& ticks) -> Routine {
    for (;;) {
      ++ticks;
      co_await next_frame();
    }
  };
  r->start_routine(failing());
  r->start_routine(ticking(ticks));
  frames(5);
  EXPECT_TRUE(log.has_error_containing("missing object"));
  // One tick at the start plus one for each of the 5 frames.
  EXPECT_EQ(ticks, 6);
}

TEST_F(Scheduling, ARoutineMayDestroyItsOwnObject) {
  Recorder* r = recorder();
  auto self_destruct = [](GameObject* o) -> Routine {
    co_await wait_seconds(0.1);
    destroy(o);
    // The body runs on past destroy to this wait and is dropped while suspended here.
    co_await next_frame();
    ADD_FAILURE() << "never resumed after its object is gone";
  };
  Handle<GameObject> h(&r->game_object());
  r->start_routine(self_destruct(&r->game_object()));
  run_for(0.5);
  EXPECT_FALSE(h);
  EXPECT_EQ(eng().scheduler().routine_count(), 0u);
}

}  // namespace
