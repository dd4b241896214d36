// The lobby's name and host-settings rules.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "engine/math/random.h"
#include "foundation/censor/censor.h"
#include "lobby/lobby_rules.h"

namespace {

// The first digit is never 0, so the number lies between 100000000 and 999999999. The fixed seed
// makes the 200 draws repeatable.
TEST(LobbyRules, FirstVisitNameIsTankAndNineDigits) {
  engine::Random random(7);
  for (int i = 0; i < 200; ++i) {
    const std::string name = lobby::first_visit_username(random);
    ASSERT_TRUE(std::regex_match(name, std::regex("Tank[1-9][0-9]{8}"))) << name;
  }
}

// The limit counts characters, not bytes: eleven two-byte letters are cut to ten, which take
// twenty bytes.
TEST(LobbyRules, NamesAreFilteredThenCutToTenCharacters) {
  const foundation::Censor filter(std::vector<std::string>{"rude"}, std::vector<std::string>{});
  EXPECT_EQ(lobby::cleaned_name("Abcdefghijklmn", filter), "Abcdefghij");  // 14 characters
  EXPECT_EQ(lobby::cleaned_name("Red Baron", filter), "Red_Baron");
  // A listed word is replaced by as many asterisks as it has letters; "ru de" stays, as the filter
  // does not join words across a space.
  EXPECT_EQ(lobby::cleaned_name("ru de rude", filter), "ru_de_****");
  // Cut by characters, never inside one.
  EXPECT_EQ(lobby::cleaned_name("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", filter),
            "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  // The space survives as an underscore, so this name is not empty, whereas the same entry without
  // the space is.
  EXPECT_EQ(lobby::cleaned_name("12345 !?", filter), "_");
  EXPECT_EQ(lobby::cleaned_name("12345!?", filter), "");
}

TEST(LobbyRules, PlayersAndBotsPerMap) {
  const int players[] = {20, 9, 14, 16, 25, 10};
  for (int map = 0; map < 6; ++map) EXPECT_EQ(lobby::max_players_for_map(map), players[map]);
  // In the rows below ten players the limit is half the players, rounded down: 9 gives 4 and 3
  // gives 1. At ten it jumps to 8.
  const std::pair<float, int> bots[] = {{9, 4}, {10, 8}, {14, 10}, {16, 11}, {20, 13}, {25, 15}, {2, 1}, {8, 4}, {3, 1}};
  for (const auto& [p, b] : bots) EXPECT_EQ(lobby::max_bots_for_players(p), b) << p << " players";
}

TEST(LobbyRules, MatchLengthLabels) {
  EXPECT_EQ(lobby::match_length_label(1), "1 Minute");
  // Fractions are dropped before the label is chosen, so 1.9 is still singular and 30.5 is still a
  // timed match.
  EXPECT_EQ(lobby::match_length_label(1.9f), "1 Minute");
  EXPECT_EQ(lobby::match_length_label(2), "2 Minutes");
  EXPECT_EQ(lobby::match_length_label(30.5f), "30 Minutes");
  EXPECT_EQ(lobby::match_length_label(31), "Unlimited");
}

TEST(LobbyRules, TheRandomMapIsDrawnFromTheFirstCountMinusTwo) {
  engine::Random random(3);
  std::set<int> drawn;
  // With six entries the draw covers 0 to 3; 400 draws make it practically certain that each of
  // the four turns up.
  for (int i = 0; i < 400; ++i) drawn.insert(lobby::hosted_map_index(5, 6, random));
  EXPECT_EQ(drawn, (std::set<int>{0, 1, 2, 3}));
  // An entry other than the random one is passed through, even though 4 is outside the range of
  // the draw.
  EXPECT_EQ(lobby::hosted_map_index(4, 6, random), 4);
  EXPECT_STREQ(lobby::map_scene(1), "1-Hills");
  EXPECT_EQ(lobby::map_scene(5), nullptr);
}

TEST(LobbyRules, AHostWithoutGraphicsTakesTwentyFiveAndSix) {
  EXPECT_EQ(lobby::host_counts(false, 9, 2).players, 25);
  EXPECT_EQ(lobby::host_counts(false, 9, 2).bots, 6);
  // With graphics the slider values are used with their fractions dropped, 9.7 giving 9; without
  // graphics they are ignored.
  EXPECT_EQ(lobby::host_counts(true, 9.7f, 2.2f).players, 9);
  EXPECT_EQ(lobby::host_counts(true, 9.7f, 2.2f).bots, 2);
}

}  // namespace
