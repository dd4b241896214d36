// The in-level interface: transitions, the pause menu and its sliding settings page,
// the settings it applies, and the finish screen's scores and records.
#include <gtest/gtest.h>

#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "engine/ui/rect_transform.h"
#include "foundation/transition/fade_and_load.h"
#include "../level/level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

using LevelInterface = LevelTest;

// A handle turns false once its object is destroyed, which makes it a probe for reloads. The first
// must go false within two seconds, showing that the level was loaded again. The second, taken on
// the new controller, must survive three more seconds, showing that the repeated call did not
// queue another load.
TEST_F(LevelInterface, PressingRestartTwiceRestartsOnce) {
  load_and_play();
  Handle<game::GameControl> first(gc());
  ui()->Restart();
  ui()->Restart();
  EXPECT_EQ(ui()->TStatus, "Restart");
  run(2.0);
  ASSERT_FALSE(first) << "the level was loaded again";
  Handle<game::GameControl> second(gc());
  ASSERT_TRUE(second);
  run(3.0);
  EXPECT_TRUE(second) << "and only once";
}

TEST_F(LevelInterface, ATransitionStartedWhilePausedCompletes) {
  load_and_play();
  ui()->MenuOpen();
  // Game time is now stopped, so a fade or load wait measured on it would never end.
  EXPECT_EQ(eng().clock().time_scale(), 0.0);
  ui()->Quit();
  run(2.0);  // real time passes while game time stands still
  EXPECT_EQ(eng().scene().name(), "StartMenu") << "the fade and the load ran on real time";
}

// As a float, 0.9 is about 0.89999998, a little under the decimal value, and it must still count
// as loading. The other values check both sides of that boundary.
TEST(LoadProgress, SinglePrecisionPointNineKeepsPolling) {
  EXPECT_TRUE(foundation::still_loading(0.9f));
  EXPECT_TRUE(foundation::still_loading(0.85f));
  EXPECT_FALSE(foundation::still_loading(0.95f));
  EXPECT_FALSE(foundation::still_loading(1.0f));
}

TEST_F(LevelInterface, EscapeTogglesThePauseMenuButNotOnTheEndPanels) {
  load_and_play();
  input().press_key(Key::Escape);
  frames(1);
  EXPECT_EQ(ui()->UIStatus, "Menu");
  EXPECT_TRUE(shown("/Canvas/Pause_Menu/Move/Menu"));
  EXPECT_EQ(eng().clock().time_scale(), 0.0);
  input().press_key(Key::Escape);
  frames(1);
  EXPECT_EQ(ui()->UIStatus, "Game");
  EXPECT_EQ(eng().clock().time_scale(), 1.0);
  // The death panel puts the interface in the End state, where Escape must neither open the pause
  // menu nor stop the clock.
  ui()->Death(120);
  input().press_key(Key::Escape);
  frames(2);
  EXPECT_EQ(ui()->UIStatus, "End");
  EXPECT_FALSE(shown("/Canvas/Pause_Menu"));
  EXPECT_EQ(eng().clock().time_scale(), 1.0);
}

TEST_F(LevelInterface, SettingsOpenedFromTheIntroOnlyChangesTheState) {
  // Loading without starting play leaves the interface in the Intro state, which this case depends
  // on.
  load();
  ASSERT_EQ(ui()->UIStatus, "Intro");
  ui()->SettingsOpen();
  EXPECT_EQ(ui()->UIStatus, "Settings");
  EXPECT_FALSE(shown("/Canvas/Pause_Menu"));
  EXPECT_EQ(eng().clock().time_scale(), 1.0);
  // Opening the menu from this state still gives a full pause: the panel appears and time stops.
  ui()->MenuOpen();
  EXPECT_EQ(ui()->UIStatus, "Menu");
  EXPECT_TRUE(shown("/Canvas/Pause_Menu/Move/Menu"));
  EXPECT_EQ(eng().clock().time_scale(), 0.0);
}

TEST_F(LevelInterface, TheSettingsPageSlidesInAndFollowsAScreenSizeChange) {
  load_and_play();
  // The settings page sits one canvas height below the holder's origin, so raising the holder by
  // the same height brings the page to the centre: h + (-h) = 0.
  auto* holder = RectTransform::of(*find_path("/Canvas/Pause_Menu/Move"));
  auto* canvas = RectTransform::of(*find_path("/Canvas"));
  ui()->SettingsOpen();
  run(0.3);  // halfway through the slide
  ASSERT_TRUE(ui()->MS.IsBusy);
  // The size changes while the panel is moving, so a target height fixed at the start of the slide
  // would leave the holder at the wrong place.
  Screen::of(eng()).set_resolution(1024, 1024, false);
  run(1.5);
  const float h = canvas->rect().height;
  EXPECT_NE(h, 720.0f) << "the canvas height follows the window";
  EXPECT_FALSE(ui()->MS.IsBusy);
  EXPECT_EQ(holder->anchored_position(), Vec2(0, h)) << "the slide ends on the page for the new size";
  EXPECT_EQ(RectTransform::of(*find_path("/Canvas/Pause_Menu/Move/Settings"))->anchored_position(), Vec2(0, -h));
}

TEST_F(LevelInterface, SettingsStoreWholeNumbersAndApplyOnlyWholePresets) {
  load_and_play();
  // This is a copy, not a reference, so it keeps the old values for comparison after the settings
  // are applied.
  const QualitySettings before = QualitySettings::of(eng());
  const float far_before = gc()->TheCamera->far_clip_plane;
  // A quality of 2.5 is stored as 2, yet no preset is applied, not even that of 2. Sensitivity
  // does take effect, at 0.05 of turn speed per unit: 45 gives 2.25.
  gc()->ApplySettings(45, 70, 2.5f, true);
  EXPECT_EQ(prefs().get_int("Quality"), 2);
  EXPECT_EQ(prefs().get_int("Sensitivity"), 45);
  EXPECT_FLOAT_EQ(player()->rotatespeed, 2.25f);
  EXPECT_EQ(QualitySettings::of(eng()).particle_raycast_budget, before.particle_raycast_budget) << "no row for 2.5";
  EXPECT_EQ(gc()->TheCamera->far_clip_plane, far_before);
  // A whole number does select a preset, and number 1 brings the far clip plane to 80.
  gc()->ApplySettings(45, 70, 1, true);
  EXPECT_EQ(gc()->TheCamera->far_clip_plane, 80);
  // On a phone every preset ends with 60 frames per second and no vertical sync.
  Screen::of(eng()).set_mobile_platform_for_tests(true);
  gc()->ApplySettings(45, 70, 3, true);
  EXPECT_EQ(Screen::of(eng()).vsync_count(), 0);
  EXPECT_EQ(Screen::of(eng()).target_frame_rate(), 60);
}

// The sliders limit what they are given, and the limited values are written back while the level
// loads: 9 becomes 5 and -5 becomes 0.
TEST_F(LevelInterface, StoredSettingsOutOfRangeAreClampedBySliders) {
  prefs().set_int("Quality", 9);
  prefs().set_int("Volume", -5);
  prefs().set_int("Sensitivity", 60);
  load();
  EXPECT_EQ(ui()->QualityBar->value(), 5);
  EXPECT_EQ(ui()->VolumeBar->value(), 0);
  EXPECT_EQ(prefs().get_int("Quality"), 5);
  EXPECT_EQ(prefs().get_int("Volume"), 0);
}

TEST_F(LevelInterface, FinishAddsLifeAndTimeBonusesAndStoresTheRecord) {
  load_and_play();
  prefs().set_int("Points", 1000);
  gc()->Bolts = 7;
  prefs().set_int("11Time", 150);  // the controller stored it just before
  // The 400 points gain 50 for each of the two lives and 25 for the time, making 525; the stored
  // total goes from 1000 to 1525. The 150.5 seconds are shown as 150, and the equal time already
  // in the store still counts as a new best.
  ui()->Finish(400, 2, 2, 150.5f, 1, 3);
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Points/Text"), "Points: 525");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Time/Text"), "Time: 150 Seconds");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/HighScore"), "New Highscore!");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/BestTime"), "New Best Time!");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Tanks/Text"), "Killed: 1/3");
  EXPECT_EQ(prefs().get_int("11Points"), 525);
  EXPECT_EQ(prefs().get_int("Points"), 1525);
  EXPECT_EQ(prefs().get_int("Bolts"), 7);
  EXPECT_TRUE(shown("/Canvas/Finish_Screen/CogH2"));
  EXPECT_FALSE(shown("/Canvas/Finish_Screen/CogH3"));
  EXPECT_EQ(ui()->UIStatus, "End");
}

TEST_F(LevelInterface, NoTimeBonusFromTwoHundredSecondsAndATieIsANewHighscore) {
  load_and_play();
  prefs().set_int("11Points", 450);
  prefs().set_int("11Time", 180);
  // Two lives add 100 to the 350 points, and 200 seconds add nothing. The resulting 450 equals the
  // stored record, and a tie is announced as new.
  ui()->Finish(350, 2, 0, 200, 0, 3);
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Points/Text"), "Points: 450");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/HighScore"), "New Highscore!");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/BestTime"), "Best Time: 180 Seconds");
  // With no lives left and no time bonus the score stays at 100, so the record of 450 is shown
  // instead.
  ui()->Finish(100, 0, 0, 250, 0, 3);
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/HighScore"), "Highscore: 450");
}

TEST_F(LevelInterface, FinishAtTheLimitsOfWholeNumbersSaturates) {
  load_and_play();
  prefs().set_int("Points", INT32_MAX - 10);
  prefs().set_int("Bolts", INT32_MAX);
  prefs().set_int("11Time", INT32_MIN);  // a stored value nobody should have written
  gc()->Bolts = 5;
  // The score, the points total and the bolts would each pass the largest 32-bit value here. They
  // must stop at 2147483647 rather than wrap to a negative number.
  ui()->Finish(INT32_MAX, INT32_MAX, 3, 10, 1, 3);
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Points/Text"), "Points: 2147483647");
  EXPECT_EQ(prefs().get_int("Points"), INT32_MAX);
  EXPECT_EQ(prefs().get_int("Bolts"), INT32_MAX);
  EXPECT_EQ(prefs().get_int("11Points"), INT32_MAX);
  // The lower limit holds as well: the life bonus would push the score below the smallest value,
  // so it stays there.
  ui()->Finish(INT32_MIN, INT32_MIN, 0, 250, 0, 3);  // no time bonus
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Points/Text"), "Points: -2147483648");
  // The total is not floored at zero. Adding the smallest value to the largest fits in 32 bits and
  // leaves -1.
  EXPECT_EQ(prefs().get_int("Points"), INT32_MAX + INT32_MIN);
}

// Minutes come first and both parts are padded with a zero, so 5 and 7 give 05:07, while 12 stays
// as it is.
TEST(MatchClock, MinutesAndSecondsInTwoDigits) {
  EXPECT_EQ(game::format_match_clock(5, 7), "05:07");
  EXPECT_EQ(game::format_match_clock(12, 0), "12:00");
  EXPECT_EQ(game::format_match_clock(0, 0), "00:00");
}

}  // namespace
}  // namespace level_test
