// What a player keeps when the match ends under it: a client whose server goes away mid-match
// banks the bolts it earned there, as leaving through the menu does, and no bolt twice.
#include <gtest/gtest.h>

#include "foundation/prefs/keys.h"
#include "match_fixture.h"

namespace match_test {
namespace {

// The server credits Ann with hits: three bolts on Ann's own machine.
void credit_three_hits(MatchPeer& host) {
  engine::Engine::Scope scope(host.eng());
  game::PlayerMultiplayer* on_host = host.named("Player Ann");
  ASSERT_TRUE(on_host);
  on_host->LocalHits = 3;
  on_host->Hits = 3;
}

TEST_F(MatchTest, AClientWhoseServerIsLostBanksTheBoltsOfTheMatch) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  a.prefs().set_int(keys::Bolts, 10);
  credit_three_hits(h);
  ASSERT_TRUE(run_until([&] { return a.gc() && a.gc()->Bolts == 3; })) << "Ann earned no bolts";
  remove_peer(h);  // the server dies: no goodbye, it falls silent
  ASSERT_TRUE(run_until([&] { return !a.in_match(); }, 20)) << "Ann never left the dead match";
  run(0.5);
  EXPECT_EQ(a.prefs().get_int(keys::Bolts), 13);
}

TEST_F(MatchTest, LeavingBanksTheBoltsOnce) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  a.prefs().set_int(keys::Bolts, 10);
  credit_three_hits(h);
  ASSERT_TRUE(run_until([&] { return a.gc() && a.gc()->Bolts == 3; }));
  {
    engine::Engine::Scope scope(a.eng());
    a.gc()->QuitGame();
  }
  ASSERT_TRUE(run_until([&] { return !a.in_match(); }, 20));
  run(0.5);
  EXPECT_EQ(a.prefs().get_int(keys::Bolts), 13);
}

}  // namespace
}  // namespace match_test
