/*
 * Checks the display set-up at boot, the preset lookup by quality number, the applying of presets
 * and the rounding of stored settings. The set-up works from the quality and screen size in the
 * store, and its outcome is read from Screen. Screen and QualitySettings are shared by the whole
 * process, so DisplaySetup saves and restores the screen state, and the cascade test does the same
 * for the quality settings.
 */
#include <gtest/gtest.h>

#include "engine/prefs/preference_store.h"
#include "engine/render/quality.h"
#include "engine/render/screen.h"
#include "foundation/quality/quality_presets.h"
#include "support/engine_fixture.h"

using engine::PreferenceStore;
using engine::QualitySettings;
using engine::Screen;

namespace {

class DisplaySetup : public ::testing::Test {
 protected:
  // The state is saved before it is reset. A pending resolution change is cleared by a call of its
  // own, so that no test sees one requested earlier.
  DisplaySetup() {
    saved_ = Screen::state();
    Screen::state() = {};
    Screen::clear_resolution_change();
  }
  ~DisplaySetup() override {
    Screen::state() = saved_;
    Screen::clear_resolution_change();
  }
  void screen(int w, int h) {
    Screen::state().width = w;
    Screen::state().height = h;
  }
  testing_support::TempDir dir;
  PreferenceStore store{dir.path() / "prefs.db"};
  engine::ScreenState saved_;
};

TEST_F(DisplaySetup, ResolutionCases) {
  // At 16:9, preset 2 takes a height above 1080 to 1080 and one above 720 to 720, so 1440 becomes
  // 1080 and 1080 becomes 720. Preset 1 goes lower: 1440 becomes 720, and 720 becomes 360.
  struct Case {
    int quality, recorded_w, recorded_h;
    float aspect;
    int expect_w, expect_h;  // 0: unchanged
  } cases[] = {
      {2, 1920, 1080, 16.0f / 9, 1280, 720},   // 1080 is not above 1080
      {2, 2560, 1440, 16.0f / 9, 1920, 1080},
      {1, 2560, 1440, 16.0f / 9, 1280, 720},
      {1, 1280, 720, 16.0f / 9, 640, 360},
      {2, 1280, 720, 16.0f / 9, 0, 0},         // not above 720
      {1, 1600, 1200, 4.0f / 3, 0, 0},         // 4:3 keeps its resolution
      {2, 1600, 1200, 4.0f / 3, 0, 0},
      {3, 2560, 1440, 16.0f / 9, 0, 0},        // presets 3 to 5 never change it
      {5, 2560, 1440, 16.0f / 9, 0, 0},
  };
  for (const auto& c : cases) {
    store.delete_all();
    // Without this, a change requested by the previous case would still be pending and fail a case
    // that expects none.
    Screen::clear_resolution_change();
    screen(c.recorded_w, c.recorded_h);
    store.set_int("Quality", c.quality);
    // The size has to be in the store before the call; a start that finds none only records it, as
    // the next test shows.
    store.set_int("ResolutionH", c.recorded_h);
    store.set_int("ResolutionW", c.recorded_w);
    foundation::boot_display_setup(store, c.aspect);
    if (c.expect_w == 0) {
      EXPECT_FALSE(Screen::resolution_change_pending()) << c.quality << " " << c.recorded_h;
    } else {
      EXPECT_TRUE(Screen::resolution_change_pending()) << c.quality << " " << c.recorded_h;
      EXPECT_EQ(Screen::width(), c.expect_w);
      EXPECT_EQ(Screen::height(), c.expect_h);
      EXPECT_TRUE(Screen::fullscreen());
    }
  }
}

TEST_F(DisplaySetup, TheStartThatRecordsTheSizeChangesNothing) {
  screen(1920, 1080);
  // Preset 1 would lower 1080, so the lack of a change after the first call comes from the missing
  // record, not from the preset.
  store.set_int("Quality", 1);
  foundation::boot_display_setup(store, 16.0f / 9);
  EXPECT_EQ(store.get_int("ResolutionH"), 1080);
  EXPECT_EQ(store.get_int("ResolutionW"), 1920);
  EXPECT_FALSE(Screen::resolution_change_pending());
  foundation::boot_display_setup(store, 16.0f / 9);  // the next start knows the height
  EXPECT_TRUE(Screen::resolution_change_pending());
  EXPECT_EQ(Screen::height(), 720);
}

TEST_F(DisplaySetup, MobilePlatformRunsAtSixtyWithoutVsync) {
  Screen::set_mobile_platform_for_tests(true);
  // Set to 1 first, so that the 0 below can only come from the set-up.
  Screen::set_vsync_count(1);
  foundation::boot_display_setup(store, 1.5f);
  EXPECT_EQ(Screen::vsync_count(), 0);
  EXPECT_EQ(Screen::target_frame_rate(), 60);
}

TEST(QualityPresets, OnlyWholePresetNumbersSelectARow) {
  for (float q : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) EXPECT_NE(foundation::level_preset(q), nullptr) << q;
  // Fractions and numbers outside 1 to 5 give a null pointer, not the nearest row, so a caller has
  // to check before dereferencing.
  for (float q : {0.0f, 2.5f, 6.0f, 9.0f, -1.0f}) EXPECT_EQ(foundation::level_preset(q), nullptr) << q;
  EXPECT_FLOAT_EQ(*foundation::level_preset(1)->far_clip, 80);
  EXPECT_FLOAT_EQ(*foundation::level_preset(5)->far_clip, 2000);
  // far_clip is optional: a preset may carry no value for it.
  EXPECT_FALSE(foundation::match_preset(3)->far_clip.has_value());
  EXPECT_EQ(foundation::match_preset(1)->particle_raycast_budget, 10);
}

TEST(QualityPresets, CascadesSetOnlyByTheTopPresetStayAfterALowerOne) {
  auto& q = QualitySettings::current();
  // auto drops the reference, so this is a copy, while q still refers to the shared settings that
  // are put back at the end.
  const auto saved = q;
  q.shadow_cascades = 1;
  foundation::apply_preset(*foundation::level_preset(5));
  EXPECT_EQ(q.shadow_cascades, 4);
  EXPECT_FLOAT_EQ(q.shadow_distance, 200);
  foundation::apply_preset(*foundation::level_preset(2));
  // Preset 2 leaves the cascades at the 4 set by preset 5 but does overwrite the shadow distance,
  // from 200 to 0. The result therefore depends on which presets were applied before.
  EXPECT_EQ(q.shadow_cascades, 4);
  EXPECT_FLOAT_EQ(q.shadow_distance, 0);
  EXPECT_EQ(q.pixel_light_count, 1);
  EXPECT_EQ(Screen::vsync_count(), 1);
  q = saved;
}

TEST(QualityPresets, SlidersStoreWholeNumbersHalvesToEven) {
  testing_support::TempDir dir;
  PreferenceStore store(dir.path() / "prefs.db");
  // Ties go to the even neighbour: 45.5 to 46, 70.5 to 70, 2.5 to 2. Rounding halves up would give
  // 71 and 3.
  foundation::store_settings(store, 45.5f, 70.5f, 2.5f);
  EXPECT_EQ(store.get_int("Sensitivity"), 46);
  EXPECT_EQ(store.get_int("Volume"), 70);
  EXPECT_EQ(store.get_int("Quality"), 2);
}

}  // namespace
