// Where tanks enter a match: a joining player never starts on a bot or another tank, and a
// bot never starts on a player, whoever came first. Before, bot n took marker n + 1, where
// the second player to join had started, and the two stayed stuck inside each other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "level/tank_parts.h"
#include "match_fixture.h"

namespace match_test {
namespace {

// Every tank the host holds, players and bots, as (name, where it stands).
std::vector<std::pair<std::string, engine::Vec3>> tanks_on(MatchPeer& host) {
  std::vector<std::pair<std::string, engine::Vec3>> out;
  host.eng().scene().for_each_object([&](engine::GameObject& o) {
    if (o.active_in_hierarchy() && (o.compare_tag("Player") || o.compare_tag("enemy")) && o.name() != "SERVER" &&
        o.transform().parent() == nullptr)
      out.emplace_back(o.name(), o.transform().position());
  });
  return out;
}

// No two tanks closer than a tank's length, across the ground.
void expect_apart(MatchPeer& host, const std::string& when) {
  const auto tanks = tanks_on(host);
  for (std::size_t i = 0; i < tanks.size(); ++i)
    for (std::size_t j = i + 1; j < tanks.size(); ++j) {
      const engine::Vec3 d = tanks[i].second - tanks[j].second;
      EXPECT_GE(engine::Vec3(d.x, 0, d.z).length(), 4.0f)
          << when << ": " << tanks[i].first << " and " << tanks[j].first << " stand inside each other";
    }
}

bool has_bot(MatchPeer& host, int number) {
  return host.eng().scene().find_path("/Player Bot_" + std::to_string(number)) != nullptr;
}

// On the arena's four markers the host starts at the first, and bot n would take marker n + 1.
// Each new tank is looked at in the frame it appears, before it can drive away.
TEST_F(MatchTest, ABotNeverStartsOnAPlayerWhoJoinedAtItsMarker) {
  MatchPeer& h = host({.username = "Hal", .max_bots = 3});
  join("Ann");  // at the second marker
  expect_apart(h, "Ann joined");
  ASSERT_TRUE(run_until([&] { return has_bot(h, 1); }, 12));
  expect_apart(h, "bot 1 came");
  join("Ben");  // at the marker the bot took, in turn
  expect_apart(h, "Ben joined after bot 1");
  EXPECT_EQ(tanks_on(h).size(), 4u);
}

TEST_F(MatchTest, APlayerNeverJoinsOnABotOrAnotherTank) {
  MatchPeer& h = host({.username = "Hal", .max_bots = 3});
  ASSERT_TRUE(run_until([&] { return has_bot(h, 1); }, 12));  // at the second marker
  join("Ann");  // the next marker in turn is the bot's
  expect_apart(h, "Ann joined after bot 1");
  join("Ben");
  expect_apart(h, "Ben joined");
  EXPECT_EQ(tanks_on(h).size(), 4u);
}

}  // namespace
}  // namespace match_test
