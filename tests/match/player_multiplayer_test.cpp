// Networked player tanks with a host and clients in one process: names and colours,
// duplicates and silent joiners, the dedicated server's placeholder, the match clock and
// the status, bolts for hits and kills, shells, falls, late joiners, and every call a
// client may not make.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "level/game_control.h"
#include "level/player.h"
#include "lobby/server_settings.h"
#include "match/grounded_movement.h"
#include "match_fixture.h"

namespace match_test {
namespace {

using game::PlayerMultiplayer;

int lines_containing(const engine::LogCapture& log, const std::string& text) {
  int n = 0;
  for (const auto* lines : {&log.infos(), &log.errors()})
    for (const auto& line : *lines)
      if (line.find(text) != std::string::npos) ++n;
  return n;
}

std::string tag_text(const PlayerMultiplayer& p) {
  const auto* tag = p.PlayerName ? p.PlayerName->get_component<engine::TextMesh>() : nullptr;
  return tag ? tag->text : "<no tag>";
}

class PlayerMatchTest : public MatchTest {};

TEST_F(PlayerMatchTest, EveryPeerNamesAndColoursEveryTankAndTheHostListsThemInJoiningOrder) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Bo b");  // the lobby's name rule: spaces become '_'
  run(1);

  for (MatchPeer* p : {&h, &a, &b}) {
    ASSERT_TRUE(p->named("Player Hal") && p->named("Player Ann") && p->named("Player Bo_b")) << p->options().username;
    EXPECT_EQ(tag_text(*p->named("Player Ann")), "Ann");
    EXPECT_EQ(p->players().size(), 3u);
  }
  std::vector<std::string> order;
  for (auto& entry : h.gc()->Players) order.push_back(entry ? entry->name() : "<empty>");
  EXPECT_EQ(order, (std::vector<std::string>{"Player Hal", "Player Ann", "Player Bo_b"}));
  EXPECT_EQ(a.gc()->MName, "Ann");
  // A player does not see its own tag and bar, only the others'.
  EXPECT_FALSE(a.local()->PlayerName->active_self());
  EXPECT_TRUE(a.named("Player Hal")->PlayerName->active_self());
  // Joins go to every console.
  EXPECT_EQ(a.gc()->Con.size(), 2u);  // Ann and Bo_b joined after Ann's copy existed
}

TEST_F(PlayerMatchTest, ASecondClientWithTheSameNameIsSentBackToItsLobbyWithTheMessageOnce) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& first = join("Bob");
  PeerOptions o{.username = "Bob"};
  o.map = h.options().map;
  MatchPeer& second = add_client(o);
  ASSERT_TRUE(run_until([&] { return second.eng().scene().name() == "Lobby"; }, 6));
  run(1);
  EXPECT_EQ(lines_containing(log, "Duplicate Username"), 1);
  EXPECT_EQ(lines_containing(log, "I have a duplicate username"), 1);
  EXPECT_FALSE(second.manager()->is_client_active());
  engine::GameObject* message = second.eng().scene().find_path("/Canvas/Message");
  ASSERT_TRUE(message);
  EXPECT_TRUE(message->active_in_hierarchy());
  EXPECT_EQ(second.prefs().get_int("Disconnect"), 0);  // shown once
  // The first Bob plays on; the host lists only him.
  EXPECT_TRUE(first.in_match());
  EXPECT_EQ(h.gc()->Players.size(), 2u);
  run_until([&] { return h.manager()->connection_count() == 2; }, 5);
  EXPECT_EQ(h.manager()->connection_count(), 2);
}

TEST_F(PlayerMatchTest, AClientThatNeverSendsItsNameIsLetGoAfterFourSeconds) {
  MatchPeer& h = host({.username = "Hal"});
  PeerOptions o{.username = "Mute", .drop_commands = {game::player_calls::kCmdUpdateCostume}};
  MatchPeer& mute = add_client(o);
  ASSERT_TRUE(run_until([&] { return h.manager()->connection_count() == 2 && mute.local(); }));
  run(3.5);
  EXPECT_EQ(h.manager()->connection_count(), 2);
  run(1);
  EXPECT_EQ(h.manager()->connection_count(), 1);
  EXPECT_EQ(lines_containing(log, "disconnected"), 1);
  EXPECT_EQ(h.gc()->Players.size(), 1u);
}

TEST_F(PlayerMatchTest, TheDedicatedServersPlaceholderTakesNoPartAnywhere) {
  MatchPeer& s = host({.username = "Op", .dedicated = true});
  MatchPeer& a = join("Ann");
  run(2);
  PlayerMultiplayer* placeholder = s.local();
  ASSERT_TRUE(placeholder);
  EXPECT_EQ(placeholder->game_object().name(), "SERVER");
  EXPECT_TRUE(placeholder->Name.empty());
  EXPECT_NEAR(placeholder->transform().position().x, 999, 0.01);
  ASSERT_EQ(s.gc()->Players.size(), 1u);
  EXPECT_EQ(s.gc()->Players[0]->name(), "Player Ann");
  EXPECT_EQ(a.ui()->Pnames, (std::vector<std::string>{"Player Ann"}));
  EXPECT_EQ(a.ui()->TotalPlayers, 1);
  EXPECT_EQ(lines_containing(log, "player joined!"), 1);
}

TEST_F(PlayerMatchTest, TheStatusListsPlayersWithRoundTripsAndTheClock) {
  MatchPeer& h = host({.username = "Hal", .match_length = 1});
  // The first tick of a one-minute match shows 0:59.
  EXPECT_TRUE(h.local()->timerOn);
  EXPECT_EQ(h.local()->timerM, 0);
  EXPECT_EQ(h.local()->timerS, 59);
  MatchPeer& a = join("Ann");
  run(1);
  EXPECT_EQ(a.ui()->Pnames, (std::vector<std::string>{"Player Hal", "Player Ann"}));
  ASSERT_EQ(a.ui()->Platencies.size(), 2u);
  EXPECT_EQ(a.ui()->Platencies[0], -1);  // the host itself
  EXPECT_GE(a.ui()->Platencies[1], 0);
  EXPECT_EQ(a.ui()->TotalPlayers, 2);
  EXPECT_EQ(a.ui()->MaxPlayers, h.gc()->MaxPlayers);
  EXPECT_EQ(a.ui()->TimeM, 0);
  EXPECT_GT(a.ui()->TimeS, 50);
}

TEST_F(PlayerMatchTest, WhenTheClockRunsOutTheCountdownTakesEveryPeerToTheNextMapWithItsCaps) {
  MatchPeer& h = host({.username = "Hal", .match_length = 1});
  MatchPeer& a = join("Ann");
  h.prefs().set_int("MaxPlayers", 30);
  h.prefs().set_int("AMaxBots", 5);
  {
    engine::Engine::Scope scope(h.eng());
    h.named("Player Ann")->AddShot();
    h.named("Player Ann")->AddHit();
  }
  ASSERT_TRUE(run_until([&] { return h.gc()->MstopAll; }, 62));
  PlayerMultiplayer* own = h.local();
  const std::string next = own->NewLevel;
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(own->THEmax, std::min(30, std::array{25, 20, 16, 14, 9}[size_t(own->nextlevel)]));
  EXPECT_EQ(own->timerM, 0);
  EXPECT_EQ(own->timerS, 0);
  // The countdown reaches every client's end panel: its next-map list follows the host's.
  run(1.5);
  EXPECT_EQ(own->timeleft, 19);
  ASSERT_TRUE(a.named("Player Hal")->D);
  EXPECT_EQ(a.named("Player Hal")->D->value(), own->nextlevel);
  EXPECT_FALSE(a.named("Player Hal")->D->interactable());
  // The host picks another map: the next tick adopts it and its cap.
  const int other = own->nextlevel == 4 ? 3 : 4;
  own->D->set_value_without_notify(other);
  run(1);
  EXPECT_EQ(own->nextlevel, other);
  EXPECT_EQ(own->NewLevel, other == 4 ? "1-Hills" : "6-Mountains");
  EXPECT_EQ(own->THEmax, other == 4 ? 9 : 14);
  EXPECT_EQ(a.named("Player Hal")->D->value(), other);
  // Every client shows the scoreboard, ranked, with its own row: Ann's 1 hit in 1 shot.
  engine::GameObject* board = a.eng().scene().find_path("/Canvas/MultiplayerEnd");
  ASSERT_TRUE(board);
  EXPECT_TRUE(board->active_in_hierarchy());
  // At 0 every peer moves there, with the bot target stored for the new map.
  // (The old map's objects, the host's own player among them, go with the switch.)
  const std::string moved_to = other == 4 ? "1-Hills" : "6-Mountains";
  ASSERT_TRUE(run_until([&] { return h.eng().scene().name() == moved_to; }, 20));
  EXPECT_EQ(h.manager()->max_connections, other == 4 ? 9 : 14);
  EXPECT_EQ(h.prefs().get_int("MaxBots"), 5);  // 7 for 9 players, 10 for 14, capped by the host's 5
  EXPECT_TRUE(run_until([&] { return a.eng().scene().name() == moved_to && a.local(); }, 20));
}

TEST_F(PlayerMatchTest, ADedicatedServerWithoutAMostPlayersOpensTheNextMapTo25) {
  MatchPeer& h = host({.username = "Op", .dedicated = true, .match_length = 1});
  join("Ann");
  ASSERT_TRUE(run_until([&] { return h.gc()->MstopAll; }, 62));
  EXPECT_EQ(h.local()->THEmax, 25);
}

TEST_F(PlayerMatchTest, ADedicatedServersMostPlayersAndBotsHoldOnEveryMapOfTheRotation) {
  MatchPeer& h = host({.username = "Op", .dedicated = true, .match_length = 1});
  join("Ann");
  // --max-players 12 --bots 3, stored as the lobby stores them (each engine made sets them anew).
  lobby::ServerSettings operator_choice;
  operator_choice.max_players = 12;
  operator_choice.bots = 3;
  lobby::set_server_settings(h.eng(), operator_choice);
  h.prefs().set_int("MaxPlayers", 12);
  h.prefs().set_int("AMaxBots", 3);
  ASSERT_TRUE(run_until([&] { return h.gc()->MstopAll; }, 62));
  const int most = std::min(12, std::array{25, 20, 16, 14, 9}[size_t(h.local()->nextlevel)]);
  EXPECT_EQ(h.local()->THEmax, most);
  const std::string next = h.local()->NewLevel;
  ASSERT_TRUE(run_until([&] { return h.eng().scene().name() == next; }, 25));
  EXPECT_EQ(h.manager()->max_connections, most);
  EXPECT_EQ(h.prefs().get_int("MaxBots"), 3);  // within what 12 (or 9) players allow
}

TEST_F(PlayerMatchTest, AMatchLengthAbove30LeavesTheClockOff) {
  MatchPeer& h = host({.username = "Hal", .match_length = 31});
  MatchPeer& a = join("Ann");
  run(2);
  EXPECT_FALSE(h.local()->timerOn);
  EXPECT_EQ(a.ui()->TimeM, 0);
  EXPECT_EQ(a.ui()->TimeS, 0);
}

TEST_F(PlayerMatchTest, NewHitsPayABoltEachAndAChangeOfKillsFourMoreOnlyWithThem) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  PlayerMultiplayer* ann_on_host = h.named("Player Ann");
  const int before = a.gc()->Bolts;
  {
    engine::Engine::Scope scope(h.eng());
    ann_on_host->AddKill();  // a kill alone
  }
  run(0.5);
  EXPECT_EQ(a.gc()->Bolts, before);
  {
    engine::Engine::Scope scope(h.eng());
    for (int i = 0; i < 3; ++i) ann_on_host->AddHit();
    ann_on_host->AddKill();
  }
  run(0.5);
  EXPECT_EQ(a.local()->Hits.get(), 3);
  EXPECT_EQ(a.local()->Kills.get(), 2);
  EXPECT_EQ(a.gc()->Bolts, before + 7);
}

TEST_F(PlayerMatchTest, ShellsLowerHealthEverywhereAndTheTenthEliminates) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  PlayerMultiplayer* ben = h.named("Player Ben");
  shell_hits(h, "Ann", *ben);
  run(0.5);
  for (MatchPeer* p : {&h, &a, &b}) {
    EXPECT_EQ(p->named("Player Ben")->Health.get(), 90) << p->options().username;
    EXPECT_EQ(p->named("Player Ann")->Hits.get(), 1) << p->options().username;
  }
  EXPECT_EQ(h.named("Player Ann")->LocalHits, 1);
  for (int i = 0; i < 9; ++i) shell_hits(h, "Ann", *ben);
  run(0.5);
  EXPECT_EQ(h.named("Player Ann")->LocalKills, 1);
  EXPECT_EQ(ben->LocalDied, 1);
  for (MatchPeer* p : {&h, &a, &b}) {
    EXPECT_EQ(p->named("Player Ben")->Health.get(), 100);
    EXPECT_EQ(p->named("Player Ben")->Died.get(), 1);
    EXPECT_EQ(p->named("Player Ann")->Kills.get(), 1);
    ASSERT_FALSE(p->gc()->Con.empty());
    EXPECT_EQ(p->gc()->Con.front(), "Ann eliminated Ben");
  }
  // The owner shows its tank destroyed; the server protects it for 5 s.
  EXPECT_TRUE(b.local()->PlayerScript->Dying);
  EXPECT_TRUE(ben->PlayerScript->Dying);
  shell_hits(h, "Ann", *ben);
  EXPECT_EQ(ben->Health.get(), 100);
  run(5.2);
  EXPECT_FALSE(ben->PlayerScript->Dying);
  EXPECT_FALSE(b.local()->PlayerScript->Dying);
  // A shooter that does not exist gets no credit; the tank still takes the hit.
  shell_hits(h, "Nobody", *ben);
  EXPECT_EQ(ben->Health.get(), 90);
}

TEST_F(PlayerMatchTest, AHumanShotIsCountedOnceOnEveryPeer) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  {
    engine::Engine::Scope scope(a.eng());
    a.local()->PlayerScript->Shoot();
    a.local()->PlayerScript->Shoot();  // still cooling down: no second shell
  }
  run(0.5);
  for (MatchPeer* p : {&h, &a, &b}) EXPECT_EQ(p->named("Player Ann")->Shots.get(), 1) << p->options().username;
  EXPECT_EQ(h.named("Player Ann")->LocalShots, 1);
}

TEST_F(PlayerMatchTest, FallingBelowMinus15AndLyingOnItsSideDestroyOnceUnderProtection) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  PlayerMultiplayer* ann = h.named("Player Ann");
  // The owner puts its tank where the test says and reports it (however fast it got there).
  ann->game_object().get_component<engine::net::NetworkPose>()->max_speed = 1e4f;
  ann->game_object().get_component<engine::net::NetworkPose>()->max_climb = 1e4f;
  ann->game_object().get_component<game::GroundedMovement>()->set_enabled(false);  // through the floor
  auto place = [&](engine::Vec3 position, engine::Vec3 euler) {
    engine::Engine::Scope scope(a.eng());
    a.local()->PlayerScript->rb->set_is_kinematic(true);  // held there
    a.local()->transform().set_pose(position, engine::Quat::euler(euler.x, euler.y, euler.z));
  };
  place({0, -15.0f, 0}, {0, 0, 0});
  run(0.5);
  EXPECT_EQ(lines_containing(log, "did something REALLY stupid"), 0);
  EXPECT_NEAR(ann->transform().position().y, -15.0f, 0.05f);
  place({0, -15.01f, 0}, {0, 0, 0});
  run(0.5);
  EXPECT_EQ(lines_containing(log, "Player Ann did something REALLY stupid"), 0);  // a console line, not a log line
  EXPECT_EQ(a.gc()->Con.front(), "Player Ann did something REALLY stupid");
  const auto lines = a.gc()->Con.size();
  run(3);
  EXPECT_EQ(a.gc()->Con.size(), lines);  // protected: not again
  EXPECT_EQ(ann->LocalDied, 0);          // a fall is no death by shell

  // Lying on its side: 90 degrees about x is reported, 300 is not.
  run(3);
  place({0, 1, 0}, {300, 0, 0});
  run(0.5);
  EXPECT_EQ(a.gc()->Con.size(), lines);
  place({0, 1, 0}, {90, 0, 0});
  run(0.5);
  EXPECT_EQ(a.gc()->Con.front(), "Player Ann fell over");
}

TEST_F(PlayerMatchTest, ARespawnPassesOverASpawnPointAnotherTankStandsOn) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  engine::GameObject* first = h.eng().scene().find_path("/Spawns/A");
  ASSERT_TRUE(first);
  const engine::Vec3 at = first->transform().position();
  {
    engine::Engine::Scope scope(h.eng());
    h.local()->transform().set_position(at);  // the host's tank stands on the rotation's next point
  }
  run(0.5);
  engine::Engine::Scope scope(a.eng());
  game::GameControl* gc = a.gc();
  gc->RecentSpawns.clear();
  a.local()->PlayerScript->Respawn();
  EXPECT_GT(engine::Vec3::distance(a.local()->transform().position(), at), 10.0f);
  EXPECT_EQ(gc->RecentSpawns.size(), 2u);  // A passed over, B taken
}

TEST_F(PlayerMatchTest, ALateJoinerSeesCurrentNamesAndHealthAndNoOldExplosions) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  shell_hits(h, "Hal", *h.named("Player Ann"));
  shell_hits(h, "Hal", *h.named("Player Ann"));
  run(0.5);
  MatchPeer& late = join("Lou");
  run(1);
  PlayerMultiplayer* ann = late.named("Player Ann");
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->Health.get(), 80);
  EXPECT_EQ(late.named("Player Hal")->Hits.get(), 2);
  EXPECT_EQ(tag_text(*late.named("Player Hal")), "Hal");
  for (auto* p : late.players()) {
    const auto* fx = p->game_object().get_component<engine::ParticleEffect>();
    EXPECT_FALSE(fx && fx->is_playing()) << p->game_object().name();
  }
  (void)a;
}

TEST_F(PlayerMatchTest, EveryCallAClientMayNotMakeIsRefused) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  PlayerMultiplayer* ann = a.local();
  const auto players_before = h.gc()->Players.size();
  const auto console_before = b.gc()->Con.size();
  {
    engine::Engine::Scope scope(a.eng());
    // Another's entry in the player list, through its own object.
    engine::net::command(*ann, "CmdLeave", std::string("Player Ben"));
    // A second name once accepted.
    engine::net::command(*ann, "CmdUpdateCostume", std::string("Zed"), engine::Color(2, -1, 0.5f, 0));
    // Commands on an object it does not own.
    PlayerMultiplayer* ben_on_a = a.named("Player Ben");
    engine::net::command(*ben_on_a, "Cmdtext", std::string("I am Ben"));
    engine::net::command(*ben_on_a, "CmdLeave", std::string("Player Ben"));
    engine::net::command(*ben_on_a, "CmdUpdateCostume", std::string("Ben2"), engine::Color(1, 1, 1, 1));
  }
  run(0.5);
  EXPECT_EQ(h.gc()->Players.size(), players_before);
  EXPECT_TRUE(h.named("Player Ann"));
  EXPECT_EQ(b.gc()->Con.size(), console_before);
  EXPECT_EQ(lines_containing(log, "Refused CmdLeave"), 1);
  EXPECT_EQ(lines_containing(log, "Refused CmdUpdateCostume"), 1);
  EXPECT_EQ(lines_containing(log, "does not own it"), 3);

  // Console lines: cut at 200 characters, a few a second.
  {
    engine::Engine::Scope scope(a.eng());
    engine::net::command(*ann, "Cmdtext", std::string(250, 'x'));
    for (int i = 0; i < 20; ++i) engine::net::command(*ann, "Cmdtext", "line " + std::to_string(i));
  }
  run(0.5);
  const auto relayed = b.gc()->Con.size() - console_before;
  EXPECT_GE(relayed, 2u);
  EXPECT_LE(relayed, 5u);
  bool cut = false;
  for (const auto& line : b.gc()->Con) cut = cut || line == "Ann: " + std::string(200, 'x');
  EXPECT_TRUE(cut);
  EXPECT_GE(lines_containing(log, "Refused Cmdtext"), 15);

  // A client cannot speak in the server's voice about another, nor send control characters:
  // its free-form lines show under its own name, stripped.
  run(2);  // the console budget refills
  {
    engine::Engine::Scope scope(a.eng());
    engine::net::command(*ann, "Cmdtext", std::string("Ben eliminated Hal"));
    engine::net::command(*ann, "Cmdtext", std::string("\x1b[2Jclear\a\r\nnext\xc2\x9bline"));
  }
  run(0.5);
  for (MatchPeer* p : {&h, &b}) {
    const auto& con = p->gc()->Con;
    EXPECT_EQ(std::count(con.begin(), con.end(), "Ben eliminated Hal"), 0) << p->options().username;
    EXPECT_EQ(std::count(con.begin(), con.end(), "Ann: Ben eliminated Hal"), 1) << p->options().username;
    EXPECT_EQ(std::count(con.begin(), con.end(), "Ann: [2Jclearnextline"), 1) << p->options().username;
  }

  // Leaving takes out its own entry, and says so in the server's voice, once.
  {
    engine::Engine::Scope scope(a.eng());
    ann->IDisconnected();
    engine::net::command(*ann, "Cmdtext", std::string("Player Ann Disconnected"));
  }
  run(0.5);
  EXPECT_EQ(h.gc()->Players.size(), players_before - 1);
  const auto& con = b.gc()->Con;
  EXPECT_EQ(std::count(con.begin(), con.end(), "Player Ann Disconnected"), 1);
  EXPECT_EQ(std::count(con.begin(), con.end(), "Ann: Player Ann Disconnected"), 1);
}

TEST_F(PlayerMatchTest, AFilteredOrEmptyNameAndAnOutOfRangeColourGetTheSafeForms) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Averyveryverylongname");
  EXPECT_EQ(a.local()->Name, "Averyveryv");
  EXPECT_TRUE(h.named("Player Averyveryv"));
  PeerOptions o{.username = ""};
  o.map = h.options().map;
  MatchPeer& nameless = add_client(o);
  ASSERT_TRUE(run_until([&] { return nameless.eng().scene().name() == "Lobby"; }, 6));
  EXPECT_EQ(h.gc()->Players.size(), 2u);
  const engine::Color c = h.named("Player Averyveryv")->TankColour;
  EXPECT_GE(c.r, 0);
  EXPECT_LE(c.r, 1);
  EXPECT_EQ(c.a, 1);
}

TEST_F(PlayerMatchTest, AClientWhoseServerFallsSilentStartsLeavingOnce) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  run(1);
  // The status comes on the host's own object; each client's copy of it keeps the watch.
  EXPECT_GT(a.named("Player Hal")->timestuck, 0);
  {
    engine::Engine::Scope scope(h.eng());
    h.local()->cancel_invoke("SendUpdate");
  }
  run(6);
  EXPECT_EQ(lines_containing(log, "No word from the server"), 1);
}

}  // namespace
}  // namespace match_test

namespace match_test {
namespace {

std::string bar_connection(MatchPeer& peer) {
  engine::GameObject* o = peer.eng().scene().find_path("/Canvas/GameUI/Bar/Connection");
  auto* t = o ? o->get_component<engine::Text>() : nullptr;
  return t ? t->text() : "<no connection label>";
}

TEST_F(PlayerMatchTest, AClientSaysOnItsBarWhenItsServerHasGoneQuiet) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  run(1);
  auto update_bar = [&] {
    engine::Engine::Scope scope(a.eng());
    a.gc()->UIUpdate(false);
  };
  update_bar();
  EXPECT_EQ(bar_connection(a).find("Server quiet"), std::string::npos) << bar_connection(a);
  // The server runs no frames for two and a half seconds: short of the silence time-out.
  for (int i = 0; i < 150; ++i) a.eng().run_frame();
  EXPECT_NEAR(a.gc()->NetworkControl->server_quiet_seconds(), 2.5, 0.05);
  EXPECT_EQ(bar_connection(a), "Server quiet for 2 s");  // the bar counts by itself
  EXPECT_TRUE(a.gc()->NetworkControl->is_client_connected());
  run(0.5);  // it speaks again
  update_bar();
  EXPECT_EQ(bar_connection(a).find("Server quiet"), std::string::npos) << bar_connection(a);
  EXPECT_DOUBLE_EQ(h.gc()->NetworkControl->server_quiet_seconds(), 0.0);  // a host has no server to wait on
}

}  // namespace
}  // namespace match_test
