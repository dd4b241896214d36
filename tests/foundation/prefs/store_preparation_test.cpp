/*
 * Checks how prepare_store brings a preference store up to a given version. A store without
 * "Version" is cleared and given its first keys, one at the same or a higher version stays as it
 * is, and a lower one is raised, with progress under lettered keys converted to numbered ones.
 * Each test seeds the store, calls prepare_store and then reads back the keys and, in some tests,
 * the returned debug text. The last test covers the key names themselves.
 */
#include <gtest/gtest.h>

#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"
#include "foundation/prefs/store_preparation.h"
#include "support/engine_fixture.h"

using engine::PreferenceStore;
using foundation::prepare_store;

namespace {

class StorePreparation : public ::testing::Test {
 protected:
  testing_support::TempDir dir;
  // Declared after dir, because its path is built from dir and members are initialised in order of
  // declaration; it is also destroyed before the directory.
  PreferenceStore store{dir.path() / "prefs.db"};
  std::vector<std::string> keys_in_store() const {
    std::vector<std::string> out;
    for (auto& [k, v] : store.all()) out.push_back(k);
    return out;
  }
};

TEST_F(StorePreparation, FirstStartClearsAndWritesTheFirstKeys) {
  store.set_int("ResolutionH", 1080);  // written by the boot loader just before
  store.set_int("ResolutionW", 1920);
  store.set_int("Server", 0);
  const std::string debug = prepare_store(store, 3);
  // The whole key list is compared, so the three keys seeded above must be gone as well. The order
  // is the one store.all() yields.
  EXPECT_EQ(keys_in_store(), (std::vector<std::string>{"1Unlock", "Quality", "Sensitivity", "Version", "Volume"}));
  EXPECT_EQ(store.get_int("Version"), 3);
  EXPECT_EQ(store.get_int("1Unlock"), 1);
  EXPECT_EQ(store.get_int("Sensitivity"), 40);
  EXPECT_EQ(store.get_int("Volume"), 70);
  EXPECT_EQ(store.get_int("Quality"), 4);
  EXPECT_EQ(debug, "\n NEW \n Version: 3");
}

TEST_F(StorePreparation, SameOrHigherVersionIsLeftUnchanged) {
  for (int stored : {3, 7}) {
    store.delete_all();
    store.set_int("Version", stored);
    store.set_int("Quality", 2);
    store.set_int("12Cogs", 2);
    const auto before = store.all();
    // The text names the version asked for, so it reads 3 even when the store holds 7.
    EXPECT_EQ(prepare_store(store, 3), "\n Version: 3");
    EXPECT_EQ(store.all(), before) << stored;
  }
}

TEST_F(StorePreparation, OldFormIsConvertedOnAVersionIncrease) {
  store.set_int("Version", 1);
  store.set_int("Quality", 3);
  store.set_int("LevelProgress", 4);
  store.set_int("aCogs", 3);
  store.set_int("bCogs", 1);
  store.set_int("aPoints", 510);
  store.set_int("aTime", 90);
  store.set_int("cTime", 120);
  const std::string debug = prepare_store(store, 2);
  EXPECT_EQ(debug, "\n Version: 2\n New Version: 2\n Level: 4");
  EXPECT_EQ(store.get_int("Version"), 2);
  // One less than LevelProgress: 4 gives 3, and records are then expected for levels 1 to 3.
  EXPECT_EQ(store.get_int("1Unlock"), 3);
  // The letter becomes the level number in group 1: aCogs 3 goes to 11Cogs, bCogs 1 to 12Cogs, and
  // the absent cCogs gives 0. Points and times are not carried over: aPoints 510 and aTime 90 both
  // end as 0.
  const std::pair<const char*, int> expected[] = {{"11Cogs", 3}, {"12Cogs", 1}, {"13Cogs", 0},
                                                  {"11Points", 0}, {"12Points", 0}, {"13Points", 0},
                                                  {"11Time", 0}, {"12Time", 0}, {"13Time", 0}};
  for (auto [key, value] : expected) {
    // Presence is tested apart from the value, so an expected 0 has to be a stored one.
    EXPECT_TRUE(store.has_key(key)) << key;
    EXPECT_EQ(store.get_int(key), value) << key;
  }
  for (const char* gone : {"LevelProgress", "aCogs", "bCogs", "cCogs", "aPoints", "aTime", "cTime"})
    EXPECT_FALSE(store.has_key(gone)) << gone;
  EXPECT_EQ(store.get_int("Quality"), 3) << "existing settings stay";
}

TEST_F(StorePreparation, VersionIncreaseWithoutOldProgressKeepsNewRecords) {
  store.set_int("Version", 1);
  store.set_int("Quality", 4);
  store.set_int("1Unlock", 5);
  store.set_int("11Points", 640);
  store.set_int("11Time", 75);
  prepare_store(store, 2);
  EXPECT_EQ(store.get_int("Version"), 2);
  EXPECT_EQ(store.get_int("1Unlock"), 5);
  EXPECT_EQ(store.get_int("11Points"), 640);
  EXPECT_EQ(store.get_int("11Time"), 75);
}

TEST_F(StorePreparation, ProgressBeyondTheOldLevelsConvertsNineOfThem) {
  store.set_int("Version", 1);
  store.set_int("LevelProgress", 14);
  store.set_int("iCogs", 2);
  prepare_store(store, 2);
  // The unlock count is not capped at nine: 14 - 1 = 13. Only the cog records stop at the ninth
  // letter, i.
  EXPECT_EQ(store.get_int("1Unlock"), 13);
  EXPECT_EQ(store.get_int("19Cogs"), 2);
  EXPECT_FALSE(store.has_key("110Cogs")) << "there was no tenth old level to carry over";
  EXPECT_FALSE(store.has_key("iCogs"));
}

TEST_F(StorePreparation, OldProgressAtOrBelowOneUnlocksTheFirstLevelOnly) {
  // 2 reaches 1 by the usual subtraction, the others by the lower bound. INT32_MIN - 1 would
  // overflow an int, so the bound has to hold without that subtraction.
  for (const int progress : {INT32_MIN, -5, 0, 1, 2}) {
    store.delete_all();
    store.set_int("Version", 1);
    store.set_int("LevelProgress", progress);
    prepare_store(store, 2);
    EXPECT_EQ(store.get_int("1Unlock"), 1) << progress;
    EXPECT_FALSE(store.has_key("12Cogs")) << progress;
  }
}

TEST(LevelCodes, GroupAndLevelJoinWithoutSeparator) {
  EXPECT_EQ(keys::level_code(1, 1), "11");
  EXPECT_EQ(keys::level_code(1, 10), "110");
  EXPECT_EQ(keys::level_code(1, 12), keys::level_code(11, 2)) << "both are \"112\" and share records";
  EXPECT_EQ(keys::level_time("110"), "110Time");
  EXPECT_EQ(keys::group_unlock(1), "1Unlock");
}

}  // namespace
