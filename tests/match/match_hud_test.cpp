// The match's interface: the connection reading, the countdown to the next map and the
// ranked scoreboard with what it banks.
#include "engine/ui/image.h"
#include "host_match_fixture.h"

namespace match_test {
namespace {

using engine::GameObject;

// The local tank's networked half as the interface reads it.
class TestNetworkedHalf : public engine::Behaviour {
 public:
  bool Headless = false;
  int Health = 100;
  // The interface can't know this test type, so it has to find the two values by their registered
  // names, which must stay as they are.
  static void describe(engine::ClassBuilder<TestNetworkedHalf>& c) {
    c.field("Headless", &TestNetworkedHalf::Headless).field("Health", &TestNetworkedHalf::Health);
  }
};

class MatchHudTest : public MatchTest {
 protected:
  // The registry is shared by the whole process, while the fixture is built anew for each test, so
  // the class is added only the first time.
  MatchHudTest() {
    auto& r = engine::ClassRegistry::instance();
    if (!r.find("TestNetworkedHalf")) r.add<TestNetworkedHalf>("TestNetworkedHalf");
  }
  // The local tank "Player Ann" with its networked half known to the interface.
  TestNetworkedHalf* local_tank() {
    // The name matters: the interface finds the local player's latency by looking for it in
    // Pnames.
    GameObject* tank = eng().scene().create_object("Player Ann");
    gc()->Player = tank;
    auto* half = tank->add_component<TestNetworkedHalf>();
    ui()->PM = half;
    return half;
  }
  // Ends a match of three with one value per player in each list, in ranked order. playerpos is
  // the own place counted from 0, while row() counts from 1: playerpos 1 is row(2). One frame is
  // run so the result can be checked.
  void end_match(int playerpos, std::vector<int> score = {10, 10, 5}) {
    ui()->MEndMatch({"Ann", "Bob", "Cy"}, {2, 1, 0}, {1, 0, 3}, {50, 33, 0}, {5, 1, 0}, std::move(score), playerpos);
    frames(1);
  }
  GameObject* row(int place) { return find_path("/Canvas/MultiplayerEnd/Leaderboard/Viewport/Content/PlayerScore " + std::to_string(place)); }
  // Half red marks the highlighted row. The exact comparison works because 0.5 has an exact float
  // value.
  bool grey(GameObject* r) { return r->get_component<engine::Image>()->color().r == 0.5f; }
};

// In a match the bar reads the clock, the players and the connection; the campaign's lives
// and cog slots are put away.
TEST_F(MatchHudTest, TheBarShowsTheMatchInPlaceOfLivesAndCogs) {
  host();
  run(1.5);  // the begin-game fade shows the HUD
  for (const char* shown_part : {"Time", "Players", "Connection", "Bolts", "TanksLeft"})
    EXPECT_TRUE(shown(std::string("/Canvas/GameUI/Bar/") + shown_part)) << shown_part;
  for (const char* hidden_part : {"Life 1", "Life 2", "Life 3", "CogH1", "CogH2", "CogH3"})
    EXPECT_FALSE(shown(std::string("/Canvas/GameUI/Bar/") + hidden_part)) << hidden_part;
}

TEST_F(MatchHudTest, TheConnectionReadsTheServersRoundTrip) {
  host();
  TestNetworkedHalf* half = local_tank();
  struct Case {
    int latency;
    const char* text;
    float green;
  };
  // The values sit on the edges of the bands: 49 is still excellent and 50 only good, 299 is poor
  // and 300 bad. A negative reading counts as excellent. The colour is checked too, as its green
  // part falls from 1 to 0 over the bands.
  const Case cases[] = {{-1, "Excellent Connection", 1},  {49, "Excellent Connection", 1}, {50, "Good Connection", 1},
                        {150, "OK Connection", 0.9215686f}, {299, "Poor Connection", 0.9215686f},
                        {300, "Bad Connection", 0}};
  ui()->Pnames = {"Player Bob", "Player Ann"};
  for (const Case& c : cases) {
    // The own value is at index 1, where Pnames has "Player Ann". Reading Bob's 12 by mistake
    // would give "Excellent Connection" in every case.
    ui()->Platencies = {12, c.latency};
    gc()->UIUpdate(false);
    EXPECT_EQ(text_of("/Canvas/GameUI/Bar/Connection"), c.text) << c.latency;
    EXPECT_FLOAT_EQ(find_path("/Canvas/GameUI/Bar/Connection")->get_component<engine::Text>()->color().g, c.green);
  }
  half->Health = 70;
  ui()->TotalPlayers = 3;
  ui()->MaxPlayers = 9;
  ui()->TimeM = 5;
  ui()->TimeS = 7;
  gc()->UIUpdate(false);
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/TanksLeft/Text"), "Health: 70 / 100");
  // Minutes and seconds are padded to two digits, so 5 and 7 read 05:07.
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/Time"), "05:07");
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/Players/Text"), "3/9");

  // Not in the list yet: this update stops there, the next one tries again.
  ui()->Pnames = {"Player Bob"};
  ui()->Platencies = {12};
  // The new health works as a marker: the bar still showing 70 proves that the update stopped
  // before it got to the health.
  half->Health = 40;
  gc()->UIUpdate(false);
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/TanksLeft/Text"), "Health: 70 / 100");
  // A headless half needs no entry in the list. The player is still missing from Pnames, yet this
  // update runs through and brings the health to 40.
  half->Headless = true;
  gc()->UIUpdate(false);
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/Connection"), "Server Online");
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/TanksLeft/Text"), "Health: 40 / 100");
}

TEST_F(MatchHudTest, TheScoreboardHighlightsTheOwnRowAndBanksItsPointsAndTheBolts) {
  host();
  local_tank();
  prefs().set_int(keys::Points, 100);
  prefs().set_int(keys::Bolts, 3);
  gc()->Bolts = 7;
  // Place 1 is Bob's row although the tank is called "Player Ann": the highlight and the banked
  // points follow playerpos, not the name.
  end_match(1);
  EXPECT_TRUE(shown("/Canvas/MultiplayerEnd"));
  EXPECT_FALSE(shown("/Canvas/GameUI"));
  EXPECT_FALSE(shown("/Canvas/MultiplayerEnd/Leaderboard/Viewport/Content/PlayerScoreT"));
  const char* places[] = {"1", "2", "3"};
  const char* names[] = {"Ann", "Bob", "Cy"};
  for (int i = 0; i < 3; ++i) {
    GameObject* r = row(i + 1);
    ASSERT_NE(r, nullptr) << i;
    EXPECT_TRUE(r->active_in_hierarchy());
    EXPECT_EQ(r->find_child("Place")->get_component<engine::Text>()->text(), places[i]);
    EXPECT_EQ(r->find_child("Name")->get_component<engine::Text>()->text(), names[i]);
    EXPECT_EQ(grey(r), i == 1) << i;
    // Rows are 50 high with their middle at 25, so the three lie at -25, -75 and -125, and the
    // content grows to 3 * 50 = 150.
    EXPECT_FLOAT_EQ(r->get_component<engine::RectTransform>()->anchored_position().y, -25.0f - 50.0f * float(i));
  }
  EXPECT_EQ(row(2)->find_child("Accuracy")->get_component<engine::Text>()->text(), "33%");
  EXPECT_EQ(row(3)->find_child("Deaths")->get_component<engine::Text>()->text(), "3");
  EXPECT_EQ(row(1)->find_child("Score")->get_component<engine::Text>()->text(), "10");
  EXPECT_FLOAT_EQ(find_path("/Canvas/MultiplayerEnd/Leaderboard/Viewport/Content")->get_component<engine::RectTransform>()->rect().height, 150.0f);
  // Bob's 10 points go on top of the stored 100, and the 7 bolts of the match on top of the stored
  // 3. The match's own count then drops to 0, so the same bolts can't be banked twice.
  EXPECT_EQ(prefs().get_int(keys::Points), 110);
  EXPECT_EQ(prefs().get_int(keys::Bolts), 10);
  EXPECT_EQ(gc()->Bolts, 0);

  // The countdown shows on the scoreboard.
  ui()->UpdateServerEnd(19, 2);
  EXPECT_EQ(text_of("/Canvas/MultiplayerEnd/MatchCountdown"), "Next match starting in: 19 Seconds");
  EXPECT_FALSE(shown("/Canvas/MEndText"));
}

TEST_F(MatchHudTest, NoOwnRowBanksNoPointsButStillTheBolts) {
  host();
  local_tank();
  // Three ways to bank no points: -1 is no place at all, 2 is a real row with a score of -7, which
  // must not lower the stored 100, and 7 lies beyond the three rows. Only the second highlights a
  // row.
  for (const auto& [playerpos, score] : {std::pair{-1, std::vector<int>{10, 10, 5}}, {2, std::vector<int>{10, 5, -7}}, {7, std::vector<int>{1, 1, 1}}}) {
    SCOPED_TRACE(playerpos);
    // Each pass banks the bolts again, so the stored values are reset to make 4 the expected sum
    // every time.
    prefs().set_int(keys::Points, 100);
    prefs().set_int(keys::Bolts, 0);
    gc()->Bolts = 4;
    end_match(playerpos, score);
    EXPECT_EQ(prefs().get_int(keys::Points), 100);
    EXPECT_EQ(prefs().get_int(keys::Bolts), 4);
    for (int place = 1; place <= 3; ++place) EXPECT_EQ(grey(row(place)), place - 1 == playerpos) << place;
    EXPECT_EQ(row(4), nullptr) << "a second scoreboard replaces the first";
  }
}

TEST_F(MatchHudTest, AClientJoiningDuringTheCountdownSeesOnlyTheCountdown) {
  host();
  // No end_match() comes first, so there is no scoreboard to carry the countdown and it appears in
  // its own text. In the scoreboard test the same call leaves that text hidden.
  ui()->UpdateServerEnd(12, 0);
  frames(1);
  EXPECT_TRUE(shown("/Canvas/MEndText"));
  EXPECT_EQ(text_of("/Canvas/MEndText"), "Match has ended: 12 seconds untill next match");
  EXPECT_TRUE(log.has_info_containing("server has ended: 12 Seconds left"));
  EXPECT_FALSE(shown("/Canvas/GameUI"));
  EXPECT_FALSE(shown("/Canvas/MultiplayerEnd"));
  // A later tick only changes the number; it must not bring up a scoreboard this client has no
  // results for.
  ui()->UpdateServerEnd(11, 0);
  EXPECT_EQ(text_of("/Canvas/MEndText"), "Match has ended: 11 seconds untill next match");
  EXPECT_FALSE(shown("/Canvas/MultiplayerEnd"));
}

}  // namespace
}  // namespace match_test
