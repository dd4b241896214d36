// The level tiles as the menu lays them out from the store: which tiles are pressable
// and how many cogs each shows.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "frontend_fixture.h"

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
