// The match controller among a host and its clients: bots fill the empty places on every
// peer, the console carries their joins everywhere, and each client's HUD reads the host's
// status (players and the connection's round trip).
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/ui/text.h"
#include "match_fixture.h"

namespace match_test {
namespace {

std::string text_at(MatchPeer& peer, const std::string& path) {
  engine::Engine::Scope scope(peer.eng());
  engine::GameObject* o = peer.eng().scene().find_path(path);
  auto* t = o ? o->get_component<engine::Text>() : nullptr;
  return t ? t->text() : "<no text at " + path + ">";
}

bool holds(MatchPeer& peer, const std::string& object_name) {
  engine::Engine::Scope scope(peer.eng());
  return peer.eng().scene().find_path("/" + object_name) != nullptr;
}

class MatchFlowTest : public MatchTest {};

TEST_F(MatchFlowTest, BotsJoinEveryPeerAndTheClientsHudReadsTheStatus) {
  MatchPeer& h = host({.username = "Hal", .max_bots = 3, .map = "1-Hills"});
  MatchPeer& a = join({.username = "Ann", .max_bots = 3, .map = "1-Hills"});
  ASSERT_TRUE(run_until([&] { return holds(a, "Player Bot_1"); }, 6)) << "the first bot comes 3 s in";
  run(1);
  EXPECT_EQ(h.gc()->BotNum, 1);
  EXPECT_EQ(h.gc()->Players.size(), 3u);
  for (MatchPeer* p : {&h, &a}) {
    const std::string console = text_at(*p, "/Canvas/GameUI/ConsoleOut");
    EXPECT_NE(console.find("Bot_1 Has joined the game"), std::string::npos) << p->options().username << ": " << console;
  }
  EXPECT_EQ(text_at(a, "/Canvas/GameUI/Bar/Players/Text"), "3/8");
  EXPECT_EQ(text_at(a, "/Canvas/GameUI/Bar/Connection"), "Excellent Connection");
  EXPECT_EQ(text_at(a, "/Canvas/GameUI/Bar/TanksLeft/Text"), "Health: 100 / 100");
  EXPECT_EQ(text_at(a, "/Canvas/GameUI/Bar/Time").substr(0, 3), "04:");
}

}  // namespace
}  // namespace match_test
