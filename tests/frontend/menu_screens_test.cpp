// Moving between the menu's screens: the panel slide, the camera flight to the level
// select and back with the panels shrinking and growing, Escape on every screen, the
// settings and the music switch, and scene loads through the fade.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/render/screen.h"
#include "engine/ui/scrollbar.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

using engine::Key;
using engine::Vec2;
using frontend::StartMenu;

class MenuScreensTest : public FrontendTest {
 protected:
  StartMenu& ready_menu() {
    prefs().set_int("Version", 2);
    prefs().set_int("Quality", 4);
    StartMenu& m = start_menu();
    wait_until_ready();
    return m;
  }
  float canvas_height() { return engine::RectTransform::of(*at("/Canvas"))->rect().height; }
  float scale_of(const std::string& path) { return at(path)->transform().local_scale().x; }
  // From the main screen to the level select, the camera flight over.
  void fly_to_levels(StartMenu& m) {
    m.SinglePlayer();
    run_for(3);
    ASSERT_TRUE(m.UseScroll);
    ASSERT_TRUE(shown("/Canvas/Levels"));
  }
};

TEST_F(MenuScreensTest, SettingsSlideInOverASecondAndBackReturnsAndStores) {
  StartMenu& m = ready_menu();
  const float h = canvas_height();
  m.ShowSettings();
  EXPECT_FALSE(m.OnMain);
  run_for(0.45);
  EXPECT_TRUE(m.MS.IsBusy);
  const Vec2 mid = anchored("/Canvas/Move");
  EXPECT_GT(mid.y, 0.2f * h);
  EXPECT_LT(mid.y, 0.95f * h);
  run_for(0.7);
  EXPECT_FALSE(m.MS.IsBusy);
  EXPECT_EQ(anchored("/Canvas/Move"), Vec2(0, h));
  // The rig tilts with the holder: a hundredth of a degree per unit.
  EXPECT_NEAR(at("/CameraMove")->transform().euler_angles().x, h / 100, 0.01);

  m.SensitivityBar->set_value(57.5f);
  m.VolumeBar->set_value(33.4f);
  press(Key::Escape);
  EXPECT_TRUE(m.OnMain);
  EXPECT_FALSE(eng().quit_requested());
  EXPECT_EQ(prefs().get_int("Sensitivity"), 58);  // halves to the even neighbour
  EXPECT_EQ(prefs().get_int("Volume"), 33);
  EXPECT_FLOAT_EQ(at("/Canvas")->get_component<engine::AudioSource>()->volume(), 0.33f);
  run_for(1.2);
  EXPECT_EQ(anchored("/Canvas/Move"), Vec2(0, 0));
}

TEST_F(MenuScreensTest, InformationSlidesTheOtherWay) {
  StartMenu& m = ready_menu();
  m.Info();
  run_for(1.2);
  EXPECT_EQ(anchored("/Canvas/Move"), Vec2(0, -canvas_height()));
  EXPECT_EQ(anchored("/Canvas/Move/Info"), Vec2(0, canvas_height()));
}

TEST_F(MenuScreensTest, AScreenSizeChangeKeepsTheSettingsPanelInView) {
  StartMenu& m = ready_menu();
  m.ShowSettings();
  run_for(1.2);
  const float old_height = canvas_height();
  engine::Screen::of(eng()).set_resolution(1024, 768, false);  // another aspect: another canvas height
  frames(1);
  const float h = canvas_height();
  ASSERT_GT(std::abs(h - old_height), 50);
  EXPECT_EQ(anchored("/Canvas/Move"), Vec2(0, h));
  EXPECT_EQ(anchored("/Canvas/Move/Settings"), Vec2(0, -h));
  EXPECT_EQ(anchored("/Canvas/Move/Info"), Vec2(0, h));
  const engine::Rect panel = engine::RectTransform::of(*at("/Canvas/Move/Settings"))->screen_rect();
  EXPECT_NEAR(panel.center().x, 512, 1);
  EXPECT_NEAR(panel.center().y, 384, 1);
}

TEST_F(MenuScreensTest, TheCameraFliesToTheLevelSelectAndTheScrollMovesTheRig) {
  StartMenu& m = ready_menu();
  m.SinglePlayer();
  EXPECT_FALSE(m.OnMain);
  run_for(0.1);
  EXPECT_TRUE(m.ZO.busy);
  EXPECT_GT(scale_of("/Canvas/Move/Main"), 0.2f);
  EXPECT_LT(scale_of("/Canvas/Move/Main"), 0.8f);
  run_for(0.2);  // 21 steps of 0.01 s
  EXPECT_FALSE(m.ZO.busy);
  EXPECT_FALSE(at("/Canvas/Move/Main")->active_self());
  EXPECT_EQ(scale_of("/Canvas/Move/Main"), 1);
  EXPECT_FALSE(shown("/Canvas/Levels"));
  run_for(2.7);
  EXPECT_EQ(m.ZO.mode, 2);
  EXPECT_TRUE(shown("/Canvas/Levels"));
  EXPECT_EQ(scale_of("/Canvas/Levels"), 1);
  EXPECT_TRUE(m.UseScroll);

  m.LevelScroll->set_value(0.5f);
  frames(1);
  EXPECT_FLOAT_EQ(m.scroll, 0.5f);
  EXPECT_EQ(at("/CameraMove")->transform().position(), engine::Vec3(10, 0, 0));
}

TEST_F(MenuScreensTest, ASecondEscapeIsIgnoredWhileTheLevelPanelShrinks) {
  StartMenu& m = ready_menu();
  fly_to_levels(m);
  m.LevelScroll->set_value(0.75f);
  frames(1);
  press(Key::Escape);
  frames(3);
  EXPECT_TRUE(m.ZO.busy);
  EXPECT_EQ(m.ZO.mode, 3);
  press(Key::Escape);  // ignored: the panels do not slide and the level panel stays
  EXPECT_FALSE(m.OnMain);
  EXPECT_FALSE(m.MS.IsBusy);
  EXPECT_TRUE(shown("/Canvas/Levels"));
  EXPECT_FALSE(eng().quit_requested());
  run_for(3);
  // Back on the main screen; the level panel hidden, the scroll remembered.
  EXPECT_TRUE(m.OnMain);
  EXPECT_TRUE(shown("/Canvas/Move/Main"));
  EXPECT_EQ(scale_of("/Canvas/Move/Main"), 1);
  EXPECT_FALSE(shown("/Canvas/Levels"));
  EXPECT_FALSE(eng().quit_requested());
  EXPECT_FLOAT_EQ(m.scroll, 0.75f);
  // Going back in, the scrollbar is where it was left.
  fly_to_levels(m);
  EXPECT_FLOAT_EQ(m.LevelScroll->value(), 0.75f);
}

TEST_F(MenuScreensTest, EscapeOnTheMainScreenQuits) {
  ready_menu();
  press(Key::Escape);
  EXPECT_TRUE(eng().quit_requested());
  EXPECT_EQ(eng().exit_code(), 0);
}

TEST_F(MenuScreensTest, MusicSwitchedOnAtVolumeThreeComesOnAtHalfVolume) {
  StartMenu& m = ready_menu();
  auto* music = at("/Canvas")->get_component<engine::AudioSource>();
  m.VolumeBar->set_value(3);
  m.PlayMusic();
  EXPECT_EQ(m.VolumeBar->value(), 50);
  EXPECT_EQ(prefs().get_int("Volume"), 50);
  EXPECT_EQ(prefs().get_int("Music"), 1);
  EXPECT_TRUE(music->is_playing());
  EXPECT_FLOAT_EQ(music->volume(), 0.5f);
  EXPECT_EQ(text_of("/Canvas/Move/Main/Menu/Music/Text"), "Music: On");
  m.PlayMusic();
  EXPECT_EQ(prefs().get_int("Music"), 0);
  EXPECT_FALSE(music->is_playing());
  EXPECT_EQ(text_of("/Canvas/Move/Main/Menu/Music/Text"), "Music: Off");
}

TEST_F(MenuScreensTest, ATileIsIgnoredUntilTheOpeningFadeHasEnded) {
  prefs().set_int("Version", 2);
  prefs().set_int("Quality", 4);
  StartMenu& m = start_menu();
  // The tiles as the level select shows them, long before the camera could get there.
  at("/Canvas/Levels")->set_active(true);
  run_for(0.3);
  EXPECT_TRUE(engine::click_widget(*tile(1)));
  EXPECT_EQ(m.SceneNum, 4);
  EXPECT_EQ(m.TStatus, "On");
  run_for(0.4);
  EXPECT_EQ(m.TStatus, "Off");  // the fade has ended; the early press left nothing behind
  EXPECT_FALSE(shown("/Canvas/Loading"));
  EXPECT_EQ(eng().scene().build_index(), kMenuScene);
  EXPECT_TRUE(engine::click_widget(*tile(1)));
  EXPECT_EQ(m.TStatus, "FinishLoad");
  run_for(0.35);
  EXPECT_EQ(m.TStatus, "FinishLoadD");
  EXPECT_TRUE(shown("/Canvas/Loading"));
}

// The fade to black (TSpeed) and the loading page's 0.7 s, then the level as soon as it has
// loaded: on the virtual clock a load takes no time.
TEST_F(MenuScreensTest, ALevelLoadsBehindTheFadeAndTheLoadingBarWithoutDelay) {
  StartMenu& m = ready_menu();
  const float fade = m.TSpeed;
  m.Load(1);
  EXPECT_EQ(m.SceneNum, 4);
  EXPECT_EQ(m.TStatus, "FinishLoad");
  const double took = testing_support::seconds_until_the_scene_switches(eng());  // the menu is gone
  EXPECT_GE(took, fade + 0.7);
  EXPECT_LE(took, fade + 0.7 + 3.0 / 60);
  EXPECT_EQ(eng().scene().name(), "1-Hills");
}

TEST_F(MenuScreensTest, AFailedLoadBringsTheMenuBack) {
  StartMenu& m = ready_menu();
  m.Load(40);  // no such scene
  run_for(1.5);
  EXPECT_TRUE(log.has_error_containing("is not in the build list"));
  EXPECT_EQ(eng().scene().build_index(), kMenuScene);
  EXPECT_EQ(m.TStatus, "Off");
  EXPECT_FALSE(shown("/Canvas/Loading"));
  m.OpenCredits();
  run_for(1.5);
  EXPECT_EQ(eng().scene().name(), "Credits");
}

}  // namespace
}  // namespace frontend_test
