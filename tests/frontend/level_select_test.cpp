// The level tiles as the menu lays them out from the store: which tiles are pressable
// and how many cogs each shows.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "frontend/level_select.h"
#include "frontend_fixture.h"
#include "level/custom_levels.h"
#include "support/asset_copy.h"

namespace frontend_test {
namespace {

struct TileCase {
  const char* what;
  std::map<std::string, int> store;  // besides "Version" and "Quality"
  int pressable;                     // tiles 1 to this are pressable, the rest locked
  std::vector<int> cogs;             // cogs shown on tiles 1, 2, ...
  bool error;                        // "Error with saved level file" logged once
};

class LevelSelectTest : public FrontendTest, public ::testing::WithParamInterface<TileCase> {};

TEST_P(LevelSelectTest, TilesFollowTheStoredProgress) {
  const TileCase& c = GetParam();
  prefs().set_int("Version", 2);
  prefs().set_int("Quality", 4);
  for (const auto& [key, value] : c.store) prefs().set_int(key, value);
  frontend::StartMenu& m = start_menu();
  for (int level = 1; level <= 10; ++level) {
    EXPECT_EQ(pressable(level), level <= c.pressable) << "tile " << level;
    const int cogs = level <= int(c.cogs.size()) ? c.cogs[size_t(level - 1)] : 0;
    EXPECT_EQ(cogs_shown(level), cogs) << "tile " << level;
  }
  EXPECT_EQ(m.UnlockedLevel, std::max(c.store.count("1Unlock") ? c.store.at("1Unlock") : 0, 1));
  int errors = 0;
  for (const std::string& line : log.errors()) errors += line == "Error with saved level file";
  EXPECT_EQ(errors, c.error ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LevelSelectTest,
    ::testing::Values(TileCase{"three unlocked with their cogs",
                               {{"1Unlock", 3}, {"11Cogs", 3}, {"12Cogs", 0}, {"13Cogs", 2}}, 3, {3, 0, 2}, false},
                      TileCase{"an unlock of 0 still opens level 1", {{"1Unlock", 0}}, 1, {}, false},
                      TileCase{"no unlock at all still opens level 1", {}, 1, {}, false},
                      TileCase{"more unlocked than there are tiles", {{"1Unlock", 15}, {"110Cogs", 1}}, 10,
                               {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, true},
                      TileCase{"a cogs record above 3 shows three", {{"1Unlock", 2}, {"11Cogs", 7}}, 2, {3}, false}),
    [](const ::testing::TestParamInfo<TileCase>& info) { return "Case" + std::to_string(info.index); });

class FirstStartTilesTest : public FrontendTest {};

TEST_F(FirstStartTilesTest, AnEmptyStoreOpensTheFirstTileOnly) {
  start_menu();
  EXPECT_TRUE(pressable(1));
  EXPECT_FALSE(pressable(2));
  EXPECT_EQ(cogs_shown(1), 0);
}

}  // namespace
}  // namespace frontend_test

// ---- the custom levels, made in the editor ----------------------------------------------

namespace frontend_test {
namespace {

// Two custom levels listed after the campaign (their scenes copies of a campaign level).
class CustomLevelsTest : public testing_support::WithAssetCopy, public FrontendTest {
 protected:
  CustomLevelsTest() {
    const auto root = assets.path();
    std::filesystem::copy_file(root / "scenes/1-Hills.json", root / "scenes/Alpha.json");
    std::filesystem::copy_file(root / "scenes/1-Hills.json", root / "scenes/Beta.json");
    auto list = eng().scenes().build_list();
    list.push_back({"Alpha", "scenes/Alpha.json"});
    list.push_back({"Beta", "scenes/Beta.json"});
    eng().scenes().set_build_list(list);
    std::string error;
    EXPECT_TRUE(game::write_custom_levels(root, {{1, "Alpha", "First Steps"}, {2, "Beta", "Second"}}, error)) << error;
  }
  engine::GameObject* custom_tile(int number) {
    return at("/Canvas/Levels/Scroll/Viewport/Content/" + frontend::custom_tile_name(number));
  }
  bool custom_pressable(int number) {
    engine::GameObject* t = custom_tile(number);
    auto* button = t ? t->get_component<engine::Button>() : nullptr;
    return button && button->interactable() && !t->find_child("Locked")->active_self();
  }
};

TEST_F(CustomLevelsTest, EachHasATileAfterTheCampaignsUnlockedAndRecordedLikeThem) {
  prefs().set_int("Version", 2);
  prefs().set_int("22Cogs", 2);
  start_menu();
  ASSERT_NE(custom_tile(1), nullptr);
  ASSERT_NE(custom_tile(2), nullptr);
  EXPECT_EQ(text_of("/Canvas/Levels/Scroll/Viewport/Content/CustomTile1/Name"), "First Steps");
  EXPECT_EQ(text_of("/Canvas/Levels/Scroll/Viewport/Content/CustomTile1/Kind"), "CUSTOM");
  // After the tenth campaign tile, and the scroll view holds them.
  EXPECT_GT(anchored("/Canvas/Levels/Scroll/Viewport/Content/CustomTile1").x,
            anchored("/Canvas/Levels/Scroll/Viewport/Content/LevelTile10").x);
  EXPECT_GT(anchored("/Canvas/Levels/Scroll/Viewport/Content/CustomTile2").x,
            anchored("/Canvas/Levels/Scroll/Viewport/Content/CustomTile1").x);
  // The first is playable; the second waits for the first to be finished.
  EXPECT_TRUE(custom_pressable(1));
  EXPECT_FALSE(custom_pressable(2));
  // The campaign's tiles are as before.
  EXPECT_TRUE(pressable(1));
  EXPECT_FALSE(pressable(2));
}

TEST_F(CustomLevelsTest, FinishingOneOpensTheNextAndShowsItsCogs) {
  prefs().set_int("Version", 2);
  prefs().set_int("21Time", 40);
  prefs().set_int("21Cogs", 3);
  prefs().set_int("2Unlock", 2);
  start_menu();
  EXPECT_TRUE(custom_pressable(2));
  int cogs = 0;
  for (int i = 1; i <= 3; ++i) cogs += custom_tile(1)->find_child("Cog " + std::to_string(i))->active_self();
  EXPECT_EQ(cogs, 3);
}

TEST_F(CustomLevelsTest, ATilesButtonStartsItsLevel) {
  prefs().set_int("Version", 2);
  start_menu();
  wait_until_ready();
  // To the level select, scrolled to its end, where the custom tiles are.
  menu()->SinglePlayer();
  run_for(3);
  ASSERT_TRUE(menu()->LevelScroll);
  menu()->LevelScroll->set_value(1);
  frames(2);
  ASSERT_TRUE(engine::click_widget(*custom_tile(1)));
  for (int i = 0; i < 600 && eng().scene().name() == "StartMenu"; ++i) frames(1);
  EXPECT_EQ(eng().scene().name(), "Alpha");
}

}  // namespace
}  // namespace frontend_test
