// A whole match on a bad network: each client's path loses 10 % of what it carries and delays
// everything by 100 ms each way (the transport shim, on the in-memory network and once over
// ENet on loopback). The match still runs to its end: every peer shows the same scoreboard,
// and every peer moves on to the next map and plays there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/text.h"
#include "match/match_fixture.h"

namespace {

using match_test::MatchPeer;
using match_test::PeerOptions;

// The scoreboard a peer shows: each row's cells, in rank order.
std::vector<std::string> scoreboard(MatchPeer& peer) {
  std::vector<std::string> rows;
  game::UI* ui = peer.ui();
  engine::GameObject* content = ui ? ui->LeaderboardContent.get() : nullptr;
  if (!content) return rows;
  for (int rank = 1;; ++rank) {
    engine::GameObject* row = content->find_child("PlayerScore " + std::to_string(rank));
    if (!row) break;
    std::string cells;
    for (const char* column : {"Place", "Name", "Kills", "Deaths", "Accuracy", "Hits", "Score"}) {
      engine::GameObject* cell = row->find_child(column);
      auto* text = cell ? cell->get_component<engine::Text>() : nullptr;
      cells += std::string(column) + "=" + (text ? text->text() : "?") + " ";
    }
    rows.push_back(cells);
  }
  return rows;
}

class LossyMatchTest : public match_test::MatchTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LossyMatchTest, RunsToTheScoreboardAndTheNextMapWithTheSameScoresEverywhere) {
  const bool real_sockets = GetParam();
  auto bad_network = [](std::uint64_t seed) {
    return engine::net::LossRule{.loss = 0.1, .delay_seconds = 0.1, .jitter_seconds = 0.02, .seed = seed};
  };
  MatchPeer& h = host({.username = "Hal", .match_length = 1, .real_sockets = real_sockets});
  MatchPeer& a = join({.username = "Ann", .loss = bad_network(3), .real_sockets = real_sockets});
  MatchPeer& b = join({.username = "Bob", .loss = bad_network(4), .real_sockets = real_sockets});

  ASSERT_TRUE(run_until([&] { return h.named("Player Ann") && h.named("Player Bob"); }, 5))
      << "the server never took the clients' names";
  // Some play to score: shots, hits and a kill, counted by the server as its hit handlers do.
  for (int round = 0; round < 3; ++round) {
    {
      engine::Engine::Scope scope(h.eng());
      h.named("Player Ann")->AddShot();
      h.named("Player Ann")->AddHit();
      h.named("Player Bob")->AddShot();
      if (round == 2) h.named("Player Bob")->AddKill();
    }
    run(5);
  }
  ASSERT_TRUE(run_until([&] { return h.gc()->MstopAll; }, 62)) << "the match clock never ran out";
  // The scoreboard reaches every peer through the loss.
  ASSERT_TRUE(run_until(
      [&] { return scoreboard(h).size() == 3 && scoreboard(a).size() == 3 && scoreboard(b).size() == 3; }, 5));
  EXPECT_EQ(scoreboard(a), scoreboard(h));
  EXPECT_EQ(scoreboard(b), scoreboard(h));

  // And every peer plays on the next map.
  const std::string next = h.local()->NewLevel;
  ASSERT_FALSE(next.empty());
  EXPECT_TRUE(run_until(
      [&] {
        for (MatchPeer* p : {&h, &a, &b})
          if (p->eng().scene().name() != next || !p->local()) return false;
        return true;
      },
      30))
      << "not every peer moved to " << next;
}

INSTANTIATE_TEST_SUITE_P(Networks, LossyMatchTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "EnetOnLoopback" : "InMemory"; });

}  // namespace
