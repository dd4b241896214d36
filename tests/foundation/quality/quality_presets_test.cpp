/*
 * Runs the start-up display set-up and the quality presets against real Screen, QualitySettings
 * and PreferenceStore objects. The fixture tests put a size on the screen and keys in the store,
 * call boot_display_setup, then read both back. What the set-up does depends on the height already
 * stored, so the order of writes and calls matters. The other tests look presets up, apply two in
 * a row to the same settings, and store slider values.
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

// A screen of its own (every engine has one) and a store.
class DisplaySetup : public ::testing::Test {
 protected:
  // Writes the size straight into the screen's state, which leaves no resolution change pending,
  // so a pending one later comes from the set-up.
  void screen_size(int w, int h) {
    screen.state().width = w;
    screen.state().height = h;
  }
  Screen screen;
  // Members are built in declaration order, so dir must stand before store, whose path it
  // supplies.
  testing_support::TempDir dir;
  PreferenceStore store{dir.path() / "prefs.db"};
};

TEST_F(DisplaySetup, ResolutionCases) {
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
    // The rows share one store and screen. Without both resets, a change left pending by one row
    // would fail the next row that expects none.
    store.delete_all();
    screen.clear_resolution_change();
    screen_size(c.recorded_w, c.recorded_h);
    store.set_int("Quality", c.quality);
    store.set_int("ResolutionH", c.recorded_h);
    store.set_int("ResolutionW", c.recorded_w);
    foundation::boot_display_setup(screen, store, c.aspect);
    if (c.expect_w == 0) {
      EXPECT_FALSE(screen.resolution_change_pending()) << c.quality << " " << c.recorded_h;
    } else {
      EXPECT_TRUE(screen.resolution_change_pending()) << c.quality << " " << c.recorded_h;
      EXPECT_EQ(screen.width(), c.expect_w);
      EXPECT_EQ(screen.height(), c.expect_h);
      EXPECT_TRUE(screen.fullscreen());
    }
  }
}

TEST_F(DisplaySetup, TheStartThatRecordsTheSizeChangesNothing) {
  screen_size(1920, 1080);
  store.set_int("Quality", 1);
  foundation::boot_display_setup(screen, store, 16.0f / 9);
  EXPECT_EQ(store.get_int("ResolutionH"), 1080);
  EXPECT_EQ(store.get_int("ResolutionW"), 1920);
  EXPECT_FALSE(screen.resolution_change_pending());
  // Quality was 1 in the first call too; only the stored height is new, and now 1080 steps down to
  // 720.
  foundation::boot_display_setup(screen, store, 16.0f / 9);  // the next start knows the height
  EXPECT_TRUE(screen.resolution_change_pending());
  EXPECT_EQ(screen.height(), 720);
}

TEST_F(DisplaySetup, MobilePlatformRunsAtSixtyWithoutVsync) {
  screen.set_mobile_platform_for_tests(true);
  // Starts at 1 so that the 0 below must come from the set-up.
  screen.set_vsync_count(1);
  foundation::boot_display_setup(screen, store, 1.5f);
  EXPECT_EQ(screen.vsync_count(), 0);
  EXPECT_EQ(screen.target_frame_rate(), 60);
}

TEST(QualityPresets, OnlyWholePresetNumbersSelectARow) {
  for (float q : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) EXPECT_NE(foundation::level_preset(q), nullptr) << q;
  for (float q : {0.0f, 2.5f, 6.0f, 9.0f, -1.0f}) EXPECT_EQ(foundation::level_preset(q), nullptr) << q;
  EXPECT_FLOAT_EQ(*foundation::level_preset(1)->far_clip, 80);
  EXPECT_FLOAT_EQ(*foundation::level_preset(5)->far_clip, 2000);
  EXPECT_FALSE(foundation::match_preset(3)->far_clip.has_value());
  EXPECT_EQ(foundation::match_preset(1)->particle_raycast_budget, 10);
}

// The starting values differ from the expected ones, so each match proves a write. Preset 2 takes
// the shadow distance from 200 to 0 but leaves the 4 cascades of preset 5.
TEST(QualityPresets, CascadesSetOnlyByTheTopPresetStayAfterALowerOne) {
  QualitySettings q;
  Screen screen;
  q.shadow_cascades = 1;
  screen.set_vsync_count(0);
  foundation::apply_preset(*foundation::level_preset(5), q, screen);
  EXPECT_EQ(q.shadow_cascades, 4);
  EXPECT_FLOAT_EQ(q.shadow_distance, 200);
  foundation::apply_preset(*foundation::level_preset(2), q, screen);
  EXPECT_EQ(q.shadow_cascades, 4);
  EXPECT_FLOAT_EQ(q.shadow_distance, 0);
  EXPECT_EQ(q.pixel_light_count, 1);
  EXPECT_EQ(screen.vsync_count(), 1);
}

TEST(QualityPresets, SlidersStoreWholeNumbersHalvesToEven) {
  testing_support::TempDir dir;
  PreferenceStore store(dir.path() / "prefs.db");
  // The halves tell the rounding rules apart: truncation would give 45 for 45.5, and rounding
  // halves up would give 71 and 3 for the other two.
  foundation::store_settings(store, 45.5f, 70.5f, 2.5f);
  EXPECT_EQ(store.get_int("Sensitivity"), 46);
  EXPECT_EQ(store.get_int("Volume"), 70);
  EXPECT_EQ(store.get_int("Quality"), 2);
}

}  // namespace
