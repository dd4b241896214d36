// The engine's paced loop: what the game's loop, a script's waits in real time and a
// dedicated server run on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;

namespace {

// A frame that takes at least 3 ms of wall time.
class SlowFrame : public Behaviour {
 public:
  void on_frame() override { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
};

TEST(PacedLoop, RunsUntilDoneOrQuitCallingBackAfterEachFrame) {
  testing_support::TempDir profile;
  Engine eng(testing_support::EngineTest::default_options(profile.path()));
  if (!ClassRegistry::instance().find("SlowFrame")) ClassRegistry::instance().add<SlowFrame>("SlowFrame");
  eng.scenes().reset_to_empty("Paced");
  eng.scene().create_object("Slow")->add_component<SlowFrame>();
  int after = 0;
  double shortest = 1e9;
  const int code = eng.run_paced(60, {.done = [&] { return eng.clock().frame_count() >= 10; },
                                      .after_frame = [&](double s) {
                                        ++after;
                                        shortest = std::min(shortest, s);
                                      }});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(eng.clock().frame_count(), 10u);
  EXPECT_EQ(after, 10);
  // The callback hears what each frame itself took: never less than the frame's own work.
  EXPECT_GE(shortest, 0.003);

  eng.run_paced(0, {.after_frame = [&](double) {
                      if (eng.clock().frame_count() == 15) eng.request_quit(3);
                    }});
  EXPECT_EQ(eng.clock().frame_count(), 15u);
  EXPECT_EQ(eng.exit_code(), 3);
}

TEST(PacedLoop, WaitsOnTheRealClockKeepTheFrameRateInsteadOfSpinning) {
  testing_support::TempDir profile;
  auto options = testing_support::EngineTest::default_options(profile.path());
  options.clock_mode = Clock::Mode::Real;
  Engine eng(options);
  eng.set_frame_rate([] { return 50.0; });
  eng.run_for(0.2);
  // At 50 frames a second 0.2 s hold about 10 frames; a busy machine makes fewer, never more.
  EXPECT_LE(eng.clock().frame_count(), 13u);
  EXPECT_GE(eng.clock().unscaled_time(), 0.2 - 1e-9);
}

// A loop that may rest runs a frame only when real-time work falls due, and holds game time.
TEST(PacedLoop, ARestingRunWaitsForWhatIsDueOnRealTime) {
  testing_support::TempDir profile;
  auto options = testing_support::EngineTest::default_options(profile.path());
  options.clock_mode = Clock::Mode::Real;
  Engine eng(options);
  core_test::register_test_classes();
  eng.scenes().reset_to_empty("Resting");
  auto* ticker = eng.scene().create_object("Ticker")->add_component<core_test::Recorder>();
  constexpr double kPeriod = 0.1;
  ticker->invoke_repeating("Bump", kPeriod, kPeriod, TimeBase::Real);
  double longest_wait = 0;
  int waits = 0;
  double first_frame_time = -1;
  eng.run_paced(60, {.done = [&] { return ticker->counter >= 5; },
                     .after_frame =
                         [&](double) {
                           if (first_frame_time < 0) first_frame_time = eng.clock().time();
                         },
                     .may_rest = [] { return true; },
                     .wait =
                         [&](double seconds) {
                           ++waits;
                           longest_wait = std::max(longest_wait, seconds);
                           std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
                         }});
  EXPECT_EQ(ticker->counter, 5);
  // At 60 Hz half a second would hold 30 frames; resting, one for each call and the first.
  EXPECT_LE(eng.clock().frame_count(), 5u + 3u);
  EXPECT_GE(waits, 4);
  EXPECT_LE(longest_wait, kPeriod + 1e-3);
  EXPECT_DOUBLE_EQ(eng.clock().time(), first_frame_time) << "game time holds while resting";
  EXPECT_FALSE(eng.clock().held()) << "the hold ends with the run";
}

}  // namespace
