// The main menu's start: the store it prepares (first start, same or newer version, the
// conversion of an earlier build's progress), the totals and settings it shows, and the
// notification it raises once its objects are bound.
#include <gtest/gtest.h>

#include "engine/audio/audio_source.h"
#include "engine/render/quality.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

using frontend::StartMenu;

// Adds nothing to the fixture; the separate type gives these tests a suite name of their own.
class MenuStartTest : public FrontendTest {};

// The whole store is compared as one dump, so a leftover key fails the test just as a missing one
// does.
TEST_F(MenuStartTest, FirstStartThroughTheBootLeavesExactlyTheFreshKeys) {
  boot();
  ASSERT_EQ(eng().scene().build_index(), kMenuScene);
  frames(1);
  // The boot's screen size and server flag went with the first-start clearing.
  EXPECT_EQ(dump_prefs(), "1Unlock=1\nQuality=4\nSensitivity=40\nVersion=2\nVolume=70\n");
  EXPECT_TRUE(log.has_info_containing("Got Debug"));
  EXPECT_EQ(text_of("/Canvas/Move/Info/Debug"), "Debug: \n NEW \n Version: 2");
}

TEST_F(MenuStartTest, AStoreAtTheSameOrANewerVersionIsLeftAsItIs) {
  for (int stored_version : {2, 9}) {
    SCOPED_TRACE(stored_version);
    // Both passes share one store, so it is emptied first; otherwise keys from the pass with
    // version 2 would still be there for version 9.
    prefs().delete_all();
    prefs().set_int("Version", stored_version);
    // Quality, sensitivity and volume must lie inside the slider ranges. The menu stores the
    // clamped slider values back, so a quality of 9 would return as 5 and change the dump.
    prefs().set_int("Quality", 3);
    prefs().set_int("Sensitivity", 55);
    prefs().set_int("Volume", 20);
    prefs().set_int("1Unlock", 4);
    prefs().set_int("12Cogs", 2);
    prefs().set_int("12Time", 61);
    prefs().set_int("Points", 480);
    prefs().set_string("Username", "Tank123");
    const std::string before = dump_prefs();
    start_menu();
    EXPECT_EQ(dump_prefs(), before);
  }
}

// The old keys name levels by letter, the new ones by number: a becomes 11, b becomes 12. Cog
// counts carry over, while points and times restart at 0, so the 310 points and 48 seconds are
// dropped. A LevelProgress of 4 becomes an unlock value of 3.
TEST_F(MenuStartTest, AnEarlierBuildsProgressIsConvertedByTheMenu) {
  prefs().set_int("Version", 1);
  prefs().set_int("Quality", 4);
  prefs().set_int("LevelProgress", 4);
  prefs().set_int("aCogs", 3);
  prefs().set_int("aPoints", 310);
  prefs().set_int("aTime", 48);
  prefs().set_int("bCogs", 1);
  prefs().set_int("bTime", 75);
  start_menu();
  EXPECT_EQ(prefs().get_int("1Unlock"), 3);
  EXPECT_EQ(prefs().get_int("11Cogs"), 3);
  EXPECT_EQ(prefs().get_int("12Cogs"), 1);
  EXPECT_EQ(prefs().get_int("13Cogs"), 0);
  // The default of -1 tells a key stored as 0 from one that is absent.
  for (const char* code : {"11", "12", "13"}) {
    EXPECT_EQ(prefs().get_int(std::string(code) + "Points", -1), 0) << code;
    EXPECT_EQ(prefs().get_int(std::string(code) + "Time", -1), 0) << code;
  }
  for (const char* gone : {"LevelProgress", "aCogs", "aPoints", "aTime", "bCogs", "bTime", "cCogs"})
    EXPECT_FALSE(prefs().has_key(gone)) << gone;
  EXPECT_EQ(prefs().get_int("Version"), 2);
  EXPECT_EQ(text_of("/Canvas/Move/Info/Debug"), "Debug: \n Version: 2\n New Version: 2\n Level: 4");
  // The tiles show the converted records at once.
  EXPECT_TRUE(pressable(3));
  // With 1Unlock at 3, tile 3 is the last one that can be pressed.
  EXPECT_FALSE(pressable(4));
  EXPECT_EQ(cogs_shown(1), 3);
  EXPECT_EQ(cogs_shown(2), 1);
  EXPECT_EQ(cogs_shown(3), 0);
}

TEST_F(MenuStartTest, ShowsTheTotalsAndTheSettingsClampedToTheSliders) {
  prefs().set_int("Version", 2);
  prefs().set_int("Points", 12345);
  prefs().set_int("Bolts", 678);
  prefs().set_int("Quality", 9);
  prefs().set_int("Sensitivity", 3);
  prefs().set_int("Volume", 64);
  StartMenu& m = start_menu();
  EXPECT_EQ(text_of("/Canvas/Move/Main/Score/Field/Display"), "12345");
  EXPECT_EQ(text_of("/Canvas/Move/Main/Bolts/Field/Display"), "678");
  // Stored back as the sliders hold them: out-of-range values come back inside the range.
  EXPECT_EQ(m.QualityBar->value(), 5);
  EXPECT_EQ(prefs().get_int("Quality"), 5);
  EXPECT_EQ(prefs().get_int("Sensitivity"), 10);
  EXPECT_EQ(prefs().get_int("Volume"), 64);
  EXPECT_EQ(engine::QualitySettings::of(eng()).shadow_distance, 0);
  // The opening fade is still running straight after the start; waiting for it turns the state to
  // Off.
  EXPECT_EQ(m.TStatus, "On");
  wait_until_ready();
  EXPECT_EQ(m.TStatus, "Off");
  EXPECT_FALSE(shown("/Canvas/Loading"));
}

TEST_F(MenuStartTest, TheMenuMusicPlaysAtTheStoredVolumeWhenSwitchedOn) {
  prefs().set_int("Version", 2);
  prefs().set_int("Quality", 4);
  prefs().set_int("Music", 1);
  prefs().set_int("Volume", 35);
  start_menu();
  auto* music = at("/Canvas")->get_component<engine::AudioSource>();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->is_playing());
  // The store holds the volume in percent, the audio source a fraction: 35 becomes 0.35.
  EXPECT_FLOAT_EQ(music->volume(), 0.35f);
  EXPECT_EQ(text_of("/Canvas/Move/Main/Menu/Music/Text"), "Music: On");
}

TEST_F(MenuStartTest, RaisesAssetsLoadedOnceBoundAndAgainWhenAsked) {
  int raised = 0;
  // The subscription has to come before the menu starts, because the signal is raised during the
  // start and a later subscriber would miss it.
  const int id = StartMenu::signals(eng()).AssetsLoaded.subscribe([&] {
    // By now the menu has found its panels.
    EXPECT_TRUE(menu() && menu()->Main && menu()->LevelScroll);
    ++raised;
  });
  start_menu();
  EXPECT_EQ(raised, 1);
  // Further frames must not raise it again without a request.
  frames(3);
  EXPECT_EQ(raised, 1);
  // The flag asks for one more raise. The next frame serves it and clears the flag, so one request
  // gives one raise.
  StartMenu::signals(eng()).call = true;
  frames(1);
  EXPECT_EQ(raised, 2);
  EXPECT_FALSE(StartMenu::signals(eng()).call);
  // The handler holds a reference to the local counter, so it is removed before that counter goes
  // out of scope.
  StartMenu::signals(eng()).AssetsLoaded.unsubscribe(id);
}

}  // namespace
}  // namespace frontend_test
