// The match end's arithmetic: scores, ranks, the next map and the bot target.
#include "match/scoreboard.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/math/random.h"

namespace match_test {
namespace {

using namespace game::scoreboard;

// One row of inputs with the whole-number accuracy and score expected from them.
struct ScoreCase {
  int shots, hits, kills, deaths;
  int accuracy, score;
};

TEST(Scoreboard, AccuracyAndScoreTruncateTowardZero) {
  const ScoreCase cases[] = {
      {10, 5, 2, 1, 50, 10},  // 5 / 10 × 5 + 8
      {3, 0, 0, 2, 0, -16},   // no hits: 8 × (0 − 2)
      {3, 1, 1, 0, 33, 8},    // 33.33 and 8.33
      {3, 1, 0, 1, 33, -7},   // −7.67 toward zero
      {0, 0, 1, 0, 0, 8},     // no shots at all
      {0, 2, 0, 0, 0, 0},     // hits without shots never divides by zero
  };
  for (const ScoreCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.shots << " shots, " << c.hits << " hits, " << c.kills << " kills, "
                                      << c.deaths << " deaths");
    EXPECT_EQ(accuracy(c.shots, c.hits), c.accuracy);
    // The score is hits / shots × hits + 8 × (kills − deaths), so the × 5 in the first row's note
    // is its hit count; 1 hit in 3 shots adds 0.33.
    EXPECT_EQ(score(c.shots, c.hits, c.kills, c.deaths), c.score);
  }
}

// The counts are all ints, so a swapped pair would still compile; naming each field guards against
// that, and the names must follow Tally's declaration order, deaths first.
Tally tally(std::string name, int shots, int hits, int kills, int deaths) {
  return Tally{.name = std::move(name), .deaths = deaths, .shots = shots, .hits = hits, .kills = kills};
}

TEST(Scoreboard, EqualScoresShareARankAndEveryColumnMovesTogether) {
  // A rank is the number of strictly higher scores, so after a tie for 0 the next is 2. Ranks come
  // back in input order.
  EXPECT_EQ(ranks({10, 10, 5}), (std::vector<int>{0, 0, 2}));
  EXPECT_EQ(ranks({5, 10, 10}), (std::vector<int>{2, 0, 0}));
  EXPECT_TRUE(ranks({}).empty());

  // In joining order: scores 5, 10 and 10.
  const Board board = rank({tally("Low", 5, 5, 1, 1), tally("Ace", 10, 5, 2, 1), tally("Tie", 2, 2, 3, 2)});
  ASSERT_EQ(board.size(), 3u);
  // Ace has 2.5 + 8, truncated to 10, Tie 2 + 8 = 10 and Low 5 + 0 = 5.
  EXPECT_EQ(board.score, (std::vector<int>{10, 10, 5}));
  // Places 1, 2, 3: the two of rank 0 in joining order, then rank 2; every column by the
  // same permutation.
  EXPECT_EQ(board.names, (std::vector<std::string>{"Ace", "Tie", "Low"}));
  // Joined as 1, 2, 3; the inverse permutation would give 3, 1, 2.
  EXPECT_EQ(board.kills, (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(board.deaths, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(board.hits, (std::vector<int>{5, 2, 5}));
  EXPECT_EQ(board.accuracy, (std::vector<int>{50, 100, 100}));
  EXPECT_EQ(rank({}).size(), 0u);
}

TEST(Scoreboard, TheNextMapSuitsTheParticipantCount) {
  engine::Random random(7);
  const auto drawn = [&](int participants, bool headless) {
    std::set<std::string_view> maps;
    // The size checks need every eligible map to turn up, hence many draws; the fixed seed keeps
    // them repeatable.
    for (int i = 0; i < 400; ++i) maps.insert(map_scene(draw_next_map(participants, headless, random)));
    return maps;
  };
  EXPECT_EQ(drawn(8, false).size(), 5u);
  const auto twelve = drawn(12, false);
  // 12 exceeds only the cap of 9 on map 4; 16 also passes map 3's 14, and 17 also map 2's 16. A
  // count equal to the cap still fits.
  EXPECT_EQ(twelve.size(), 4u);
  EXPECT_FALSE(twelve.contains("1-Hills"));
  EXPECT_EQ(drawn(25, false), (std::set<std::string_view>{"10-Desert"}));
  EXPECT_EQ(drawn(17, false), (std::set<std::string_view>{"10-Desert", "7-Snowy"}));
  EXPECT_EQ(drawn(16, false).size(), 3u);
  // A dedicated server draws among the four larger maps whatever the count.
  const auto headless = drawn(2, true);
  EXPECT_EQ(headless.size(), 4u);
  EXPECT_FALSE(headless.contains("1-Hills"));
}

TEST(Scoreboard, MapsCapPlayersAndTheBotTargetFollows) {
  EXPECT_EQ(map_index("9-Forest"), 2);
  // An unlisted scene gives no index instead of a default one.
  EXPECT_EQ(map_index("2-Valley"), std::nullopt);
  EXPECT_EQ(map_scene(4), "1-Hills");
  // The smaller of the request and the map's cap wins: 30 becomes 25 here, while 6 below stays 6.
  EXPECT_EQ(capped_players(0, 30), 25);
  EXPECT_EQ(capped_players(2, 30), 16);
  EXPECT_EQ(capped_players(3, 15), 14);
  EXPECT_EQ(capped_players(4, 10), 9);
  EXPECT_EQ(capped_players(1, 6), 6);

  struct BotCase {
    int max_players, host_max_bots, target;
  };
  // A host limit of 100 never binds, so those rows show the target from the player count alone,
  // with its jump from 4 to 7 between 8 and 9 players. A limit of 5 cuts 11 to 5.
  const BotCase cases[] = {{16, 100, 11}, {16, 5, 5}, {9, 100, 7}, {8, 100, 4}, {2, 100, 1}, {0, 3, 0}};
  for (const BotCase& c : cases)
    EXPECT_EQ(bot_target(c.max_players, c.host_max_bots), c.target) << c.max_players << " players, " << c.host_max_bots;
}

}  // namespace
}  // namespace match_test
