// A team match among a host, its clients and bots, in one process: every newcomer joins the
// smaller team and every peer paints its tank, tag and score in the team's colour; each team
// starts on its own side; a team two ahead gives a bot to the other; a team-mate's shell does
// no harm where an opponent's does; kills count for the team on every peer's HUD; the end
// ranks the teams, then their players; and the rotation's next map plays the same mode.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/text_mesh.h"
#include "engine/ui/text.h"
#include "enemy/enemy.h"
#include "match/match_rules.h"
#include "match/powerup.h"
#include "match/team_member.h"
#include "match/teams.h"
#include "match_fixture.h"

namespace match_test {
namespace {

using game::TeamMember;
namespace teams = game::teams;

std::string text_at(MatchPeer& peer, const std::string& path) {
  engine::GameObject* o = peer.eng().scene().find_path(path);
  auto* t = o ? o->get_component<engine::Text>() : nullptr;
  return t ? t->text() : "<no text at " + path + ">";
}

engine::GameObject* object_named(MatchPeer& peer, const std::string& name) { return peer.eng().scene().find_path("/" + name); }

int team_on(MatchPeer& peer, const std::string& name) {
  engine::GameObject* o = object_named(peer, name);
  const auto* member = o ? o->get_component<TeamMember>() : nullptr;
  return member ? member->team() : -1;
}

class TeamMatchTest : public MatchTest {
 protected:
  MatchPeer& team_host(int bots = 0) { return host({.username = "Hal", .max_bots = bots, .teams = true}); }
  void spawn_bots(MatchPeer& h, int n) {
    for (int i = 0; i < n; ++i) {
      engine::Engine::Scope scope(h.eng());
      h.gc()->call_match("SpawnBot");
      frames(3);
    }
    run(0.5);
  }
};

TEST_F(TeamMatchTest, NewcomersJoinTheSmallerTeamAndEveryPeerPaintsThem) {
  MatchPeer& h = team_host(3);
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  spawn_bots(h, 1);
  const std::pair<const char*, int> expected[] = {
      {"Player Hal", teams::kRed}, {"Player Ann", teams::kBlue}, {"Player Ben", teams::kRed}, {"Player Bot_1", teams::kBlue}};
  for (MatchPeer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p->options().username);
    ASSERT_TRUE(game::MatchRules::of(p->eng().scene()));
    EXPECT_TRUE(game::MatchRules::of(p->eng().scene())->Teams.get());
    for (const auto& [name, team] : expected) EXPECT_EQ(team_on(*p, name), team) << name;
    // Hulls in the team's colour (a bot's hull is a child of its body), tags in its text colour.
    const engine::GameObject* ben_hull = object_named(*p, "Player Ben")->find_child("NewTank");
    const engine::GameObject* bot_hull = object_named(*p, "Player Bot_1")->find_child("NewTank/Hull");
    const engine::GameObject* ann_hull = object_named(*p, "Player Ann")->find_child("NewTank");
    EXPECT_EQ(ben_hull->get_component<engine::MeshRenderer>()->mesh,
              object_named(*p, "Player Hal")->find_child("NewTank")->get_component<engine::MeshRenderer>()->mesh);
    EXPECT_EQ(bot_hull->get_component<engine::MeshRenderer>()->mesh, ann_hull->get_component<engine::MeshRenderer>()->mesh);
    EXPECT_NE(ben_hull->get_component<engine::MeshRenderer>()->mesh, ann_hull->get_component<engine::MeshRenderer>()->mesh);
    const auto* tag = object_named(*p, "Player Ann")->find_child("NameTag")->get_component<engine::TextMesh>();
    EXPECT_EQ(tag->color, teams::text_colour(teams::kBlue));
    EXPECT_EQ(text_at(*p, "/Canvas/GameUI/TeamScore/Red"), "Red 0");
    EXPECT_EQ(text_at(*p, "/Canvas/GameUI/TeamScore/Blue"), "0 Blue");
  }
}

TEST_F(TeamMatchTest, EachTeamStartsOnItsSideOfTheMap) {
  // The arena's markers lie at x = -20 (Red's side) and x = +20 (Blue's).
  MatchPeer& h = team_host(5);
  join("Ann");
  join("Ben");
  join("Cid");
  spawn_bots(h, 2);
  run(1);
  int checked = 0;
  for (const auto& entry : h.gc()->Players) {
    const int team = game::participant_team(*entry);
    const float x = entry->transform().position().x;
    EXPECT_NE(team, game::kNoTeam) << entry->name();
    EXPECT_TRUE(team == teams::kRed ? x < -10 : x > 10) << entry->name() << " of team " << team << " at x " << x;
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

TEST_F(TeamMatchTest, ATeamTwoAheadGivesItsNewestBotToTheOther) {
  MatchPeer& h = team_host(3);
  spawn_bots(h, 3);  // Hal and Bot_2 Red, Bot_1 and Bot_3 Blue
  ASSERT_EQ(team_on(h, "Player Bot_2"), teams::kRed);
  join("Ann");  // even: Red
  EXPECT_EQ(team_on(h, "Player Ann"), teams::kRed);
  {
    engine::Engine::Scope scope(h.eng());
    h.gc()->call_match("DespawnBot");  // Bot_3, of Blue, leaves for Ann
  }
  run(0.5);
  EXPECT_FALSE(object_named(h, "Player Bot_3"));
  EXPECT_EQ(team_on(h, "Player Bot_2"), teams::kBlue);
  EXPECT_EQ(team_on(h, "Player Hal"), teams::kRed);
  EXPECT_EQ(team_on(h, "Player Ann"), teams::kRed);
}

TEST_F(TeamMatchTest, ATeamMatesShellDoesNoHarmAndAnOpponentsDoes) {
  MatchPeer& h = team_host(2);
  MatchPeer& a = join("Ann");
  spawn_bots(h, 1);  // Red: Hal, Bot_1; Blue: Ann
  engine::GameObject& bot = *object_named(h, "Player Bot_1");
  auto bot_health = [&](MatchPeer& p) { return object_named(p, "Player Bot_1")->get_component<game::Enemy>()->Health; };
  // Team-mates: Hal's shell on Bot_1, Bot_1's on Hal. Neither loses health or earns a hit.
  shell_hits(h, "Hal", bot);
  shell_hits(h, "Bot_1", *h.local());
  run(0.5);
  for (MatchPeer* p : {&h, &a}) {
    SCOPED_TRACE(p->options().username);
    EXPECT_EQ(bot_health(*p), 100);
    EXPECT_EQ(p->named("Player Hal")->Health.get(), 100);
    EXPECT_EQ(p->named("Player Hal")->Hits.get(), 0);
  }
  EXPECT_EQ(bot.get_component<game::Enemy>()->Hits, 0);
  EXPECT_EQ(h.eng().scene().find_path("/Bullet Hal"), nullptr) << "the spent shell stays";
  // Opponents: Hal's shell on Ann, Ann's on Bot_1.
  shell_hits(h, "Hal", *h.named("Player Ann"));
  shell_hits(h, "Ann", bot);
  run(0.5);
  for (MatchPeer* p : {&h, &a}) {
    SCOPED_TRACE(p->options().username);
    EXPECT_EQ(p->named("Player Ann")->Health.get(), 90);
    EXPECT_EQ(bot_health(*p), 90);
    EXPECT_EQ(p->named("Player Hal")->Hits.get(), 1);
    EXPECT_EQ(p->named("Player Ann")->Hits.get(), 1);
  }
}

TEST_F(TeamMatchTest, KillsCountForTheTeamOnEveryPeersHud) {
  MatchPeer& h = team_host(2);
  MatchPeer& a = join("Ann");
  spawn_bots(h, 1);  // Red: Hal, Bot_1; Blue: Ann
  ASSERT_TRUE(object_named(h, "Player Bot_1"));
  h.named("Player Ann")->AddKill();
  h.named("Player Ann")->AddKill();
  object_named(h, "Player Bot_1")->get_component<game::Enemy>()->Kills = 1;
  run(0.5);
  for (MatchPeer* p : {&h, &a}) {
    SCOPED_TRACE(p->options().username);
    EXPECT_EQ(game::MatchRules::of(p->eng().scene())->BlueScore.get(), 2);
    EXPECT_EQ(game::MatchRules::of(p->eng().scene())->RedScore.get(), 1);
    EXPECT_EQ(text_at(*p, "/Canvas/GameUI/TeamScore/Red"), "Red 1");
    EXPECT_EQ(text_at(*p, "/Canvas/GameUI/TeamScore/Blue"), "2 Blue");
  }
  // A member who leaves takes nothing from its team.
  remove_peer(a);
  run(1);
  EXPECT_EQ(game::MatchRules::of(h.eng().scene())->BlueScore.get(), 2);
}

TEST_F(TeamMatchTest, TheEndRanksTheTeamsThenTheirPlayersAndBanksAsInAFreeForAll) {
  MatchPeer& h = team_host();
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");  // Red: Hal, Ben; Blue: Ann
  auto set_tallies = [](game::PlayerMultiplayer* p, int shots, int hits, int kills) {
    p->LocalShots = shots;
    p->LocalHits = hits;
    for (int i = 0; i < kills; ++i) p->AddKill();
  };
  set_tallies(h.named("Player Hal"), 4, 2, 0);  // score 1
  set_tallies(h.named("Player Ben"), 10, 5, 1);  // score 10
  set_tallies(h.named("Player Ann"), 6, 3, 2);   // score 17
  run(0.5);
  {
    engine::Engine::Scope scope(h.eng());
    h.local()->EndServer();
  }
  run(0.5);
  const int points_before = 0;
  for (MatchPeer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p->options().username);
    EXPECT_EQ(text_at(*p, "/Canvas/MultiplayerEnd/Title"), "BLUE TEAM WINS  2 : 1");
    const std::string rows = "/Canvas/MultiplayerEnd/Leaderboard/Viewport/Content/PlayerScore ";
    EXPECT_EQ(text_at(*p, rows + "1/Name"), "Ann");
    EXPECT_EQ(text_at(*p, rows + "2/Name"), "Ben");
    EXPECT_EQ(text_at(*p, rows + "3/Name"), "Hal");
    EXPECT_EQ(text_at(*p, rows + "2/Score"), "10");
    EXPECT_EQ(text_at(*p, rows + "3/Score"), "1");
    auto colour = [&](int row) {
      return p->eng().scene().find_path(rows + std::to_string(row) + "/Name")->get_component<engine::Text>()->color();
    };
    EXPECT_EQ(colour(1), teams::text_colour(teams::kBlue));
    EXPECT_EQ(colour(3), teams::text_colour(teams::kRed));
  }
  // Each player banks its own row's score, as in a free-for-all.
  EXPECT_EQ(a.prefs().get_int("Points"), points_before + 17);
  EXPECT_EQ(b.prefs().get_int("Points"), points_before + 10);
}

TEST_F(TeamMatchTest, TheNextMapOfTheRotationPlaysTheSameModeOnEveryPeer) {
  MatchPeer& h = host({.username = "Op", .dedicated = true, .match_length = 1, .teams = true, .powerups = true});
  MatchPeer& a = join("Ann");
  ASSERT_TRUE(run_until([&] { return h.gc()->MstopAll; }, 62));
  const std::string next = h.local()->NewLevel;
  ASSERT_TRUE(run_until([&] { return h.eng().scene().name() == next; }, 25));
  ASSERT_TRUE(run_until([&] { return a.eng().scene().name() == next && team_on(a, "Player Ann") > 0; }, 20));
  run(1);
  for (MatchPeer* p : {&h, &a}) {
    SCOPED_TRACE(p->options().username);
    const game::MatchRules* rules = game::MatchRules::of(p->eng().scene());
    ASSERT_TRUE(rules);
    EXPECT_TRUE(rules->Teams.get());
    EXPECT_TRUE(rules->Powerups.get());
    EXPECT_EQ(team_on(*p, "Player Ann"), teams::kRed);
    EXPECT_EQ(p->eng().scene().find_components<game::Powerup>(true).size(), 8u) << "the pick-ups of " << next;
  }
}

TEST_F(TeamMatchTest, AFreeForAllHasNoRulesNoTeamsAndNoTeamScores) {
  MatchPeer& h = host({.username = "Hal", .max_bots = 2});
  MatchPeer& a = join("Ann");
  spawn_bots(h, 1);
  ASSERT_TRUE(object_named(h, "Player Bot_1"));
  for (MatchPeer* p : {&h, &a}) {
    EXPECT_FALSE(game::MatchRules::of(p->eng().scene()));
    EXPECT_EQ(team_on(*p, "Player Hal"), game::kNoTeam);
    EXPECT_EQ(team_on(*p, "Player Bot_1"), game::kNoTeam);
    EXPECT_FALSE(p->eng().scene().find_path("/Canvas/GameUI/TeamScore")->active_self());
  }
}

}  // namespace
}  // namespace match_test
