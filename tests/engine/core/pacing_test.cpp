// The engine's paced loop: what the game's loop, a script's waits in real time and a
// dedicated server run on.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

TEST(PacedLoop, RunsUntilDoneOrQuitCallingBackAfterEachFrame) {
  testing_support::TempDir profile;
  Engine eng(testing_support::EngineTest::default_options(profile.path()));
  int after = 0;
  double longest = -1;
  const int code = eng.run_paced(60, {.done = [&] { return eng.clock().frame_count() >= 10; },
                                      .after_frame = [&](double s) {
                                        ++after;
                                        longest = std::max(longest, s);
                                      }});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(eng.clock().frame_count(), 10u);
  EXPECT_EQ(after, 10);
  EXPECT_GE(longest, 0.0);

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

}  // namespace
