// The match controller on a real map: bots filling places and leaving, names, the shared
// console, the local tank's set-up, leaving the match and what operators read.
#include <httplib.h>

#include "support/serving.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/ops/health_endpoint.h"
#include "engine/ops/server_figures.h"
#include "engine/render/text_mesh.h"
#include "host_match_fixture.h"
#include "level/spawn_point.h"

namespace match_test {
namespace {

using engine::GameObject;
using engine::Value;

TEST_F(MatchTest, AMultiplayerMapGetsTheMatchControllerAndACampaignLevelDoesNot) {
  host();
  EXPECT_TRUE(gc()->M);
  EXPECT_EQ(gc()->NetworkControl.get(), manager);
  EXPECT_EQ(gc()->MaxPlayers, 9);
  EXPECT_EQ(gc()->MatchLength, 10);
  EXPECT_EQ(gc()->MaxBots, 3);
  EXPECT_EQ(gc()->MBulletClone, manager->spawnable_templates[0]);
  EXPECT_FALSE(gc()->spawnPoints.empty());
  // No tank has been placed yet, so the whole set of markers is still free.
  EXPECT_EQ(gc()->SpawnsNotInUse.size(), gc()->spawnPoints.size());
  EXPECT_NE(gc()->Console.get(), nullptr);
}

TEST_F(MatchTest, BotsFillEmptyPlacesAndTheNewestLeavesFirst) {
  host("1-Hills", 3);
  GameObject* host_tank = join("Host");
  // MaxBots 3 gives four places, so beside one human the fourth and fifth calls must change
  // nothing.
  for (int i = 0; i < 5; ++i) spawn_bot();
  EXPECT_EQ(bots(), 3) << "one human and three bots fill the places";
  EXPECT_EQ(gc()->BotNum, 3);
  // Each bot is named, tagged with its name and told who it is; bot 1 starts at the second marker.
  for (int n = 1; n <= 3; ++n) {
    GameObject* bot = find_object("Player Bot_" + std::to_string(n));
    ASSERT_NE(bot, nullptr) << n;
    EXPECT_EQ(bot->get_component<game::BotReplica>()->replicated_name(), "Bot_" + std::to_string(n));
    EXPECT_EQ(bot->get_component<game::BotReplica>()->replicated_health(), 100);
    EXPECT_EQ(bot->find_child("NameTag")->get_component<engine::TextMesh>()->text, "Bot_" + std::to_string(n));
  }
  const engine::Vec3 second_marker = gc()->spawnPoints[1]->position();
  const engine::Vec3 first_bot = find_object("Player Bot_1")->transform().position();
  // The height is left out of the distance: only the place on the ground is compared, with less
  // than one unit of slack.
  EXPECT_LT(engine::Vec2(first_bot.x - second_marker.x, first_bot.z - second_marker.z).length(), 1.0f);

  // False means the name is taken, whether by a bot or by a human. The fallback is the wrong
  // answer in each of these checks, so a call that returns no bool fails instead of passing by
  // default.
  EXPECT_FALSE(gc()->call_match("CheckName", std::array{Value("Bot_2")}).as_bool().value_or(true));
  EXPECT_FALSE(gc()->call_match("CheckName", std::array{Value("Host")}).as_bool().value_or(true));
  EXPECT_TRUE(gc()->call_match("CheckName", std::array{Value("Guest")}).as_bool().value_or(false));

  // A human joins: the next removal lets bot 3 go, and says so.
  join("Guest");
  // Two humans and three bots are five participants for four places (MaxBots 3 plus one), so one
  // bot has to go, and it is the one with the highest number.
  despawn_bot();
  EXPECT_EQ(find_object("Player Bot_3"), nullptr);
  EXPECT_EQ(gc()->BotNum, 2);
  EXPECT_EQ(bots(), 2);
  // The console text is refreshed on ticks, so some time must pass before the line can be read
  // there.
  run(0.6);
  EXPECT_NE(console().find("Bot_3 Disconnected"), std::string::npos) << console();
  despawn_bot();
  EXPECT_EQ(bots(), 2) << "four participants fill the places of MaxBots 3 exactly";

  // The human leaves again: the next bot is number 3 once more.
  leave(find_object("Player Guest"));
  // BotNum is back at 2 and a place is open, so the new bot is number 3 and Bot_4 stays a free
  // name.
  spawn_bot();
  EXPECT_EQ(gc()->BotNum, 3);
  EXPECT_NE(find_object("Player Bot_3"), nullptr);
  EXPECT_TRUE(gc()->call_match("CheckName", std::array{Value("Bot_4")}).as_bool().value_or(false));
  (void)host_tank;
}

TEST_F(MatchTest, NoBotsBeyondTheSetting) {
  struct Case {
    int max_bots, humans, bots_after_spawning;
  };
  // The expected count is max(0, max_bots + 1 - humans): 0 + 1 - 1 = 0, 2 + 1 - 3 = 0, 2 + 1 - 1 =
  // 2 and 1 + 1 - 1 = 1. Four spawn calls are more than any of these cases has room for, so the
  // limit is met each time.
  for (const Case c : {Case{0, 1, 0}, Case{2, 3, 0}, Case{2, 1, 2}, Case{1, 1, 1}}) {
    SCOPED_TRACE(::testing::Message() << "MaxBots " << c.max_bots << ", " << c.humans << " humans");
    // The cases share one fixture, so the match of the previous case has to end before the next is
    // hosted.
    if (manager->is_server_active()) manager->stop_host();
    host("1-Hills", c.max_bots);
    for (int h = 0; h < c.humans; ++h) join("Human" + std::to_string(h));
    for (int i = 0; i < 4; ++i) spawn_bot();
    EXPECT_EQ(bots(), c.bots_after_spawning);
  }
}

TEST_F(MatchTest, HumansTakeTheBotsPlacesOneRemovalAtATime) {
  host("1-Hills", 2);
  join("A");
  spawn_bot();
  spawn_bot();
  ASSERT_EQ(bots(), 2);
  join("B");
  join("C");  // five participants for MaxBots 2
  // The limit is three participants (MaxBots 2 plus one). Each call removes one bot at most: five
  // become four, then four become three, which are the humans.
  despawn_bot();
  EXPECT_EQ(bots(), 1);
  EXPECT_EQ(int(gc()->Players.size()), 4);
  despawn_bot();
  EXPECT_EQ(bots(), 0);
  EXPECT_EQ(int(gc()->Players.size()), 3);
  despawn_bot();  // three participants: nothing more to do
  // With no bot left, a further removal must not push the count below zero.
  EXPECT_EQ(gc()->BotNum, 0);
}

TEST_F(MatchTest, AMapWithoutSpawnPointsSpawnsNoBot) {
  host("1-Hills", 3);
  // The markers are emptied after hosting, so it is the spawn itself that meets an empty list.
  gc()->spawnPoints.clear();
  join("Solo");
  spawn_bot();
  EXPECT_EQ(bots(), 0);
  EXPECT_EQ(gc()->BotNum, 0);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(MatchTest, ASpawnableListWithoutTheBotTankSecondSpawnsNothingInItsPlace) {
  host("1-Hills", 3);
  // The bot comes from index 1 of this list. The swap puts another template there, and the spawn
  // has to refuse it and leave BotNum at 0 instead of creating that object as a bot.
  std::swap(manager->spawnable_templates[0], manager->spawnable_templates[1]);
  join("Solo");
  spawn_bot();
  EXPECT_EQ(gc()->BotNum, 0);
  EXPECT_EQ(find_object("Player Bot_1"), nullptr);
  EXPECT_TRUE(log.has_error_containing("second spawnable template is not a bot tank"));
}

TEST_F(MatchTest, ConsoleLinesShowNewestFirstForTwentySeconds) {
  host();
  run(0.3);  // between two console ticks
  for (int i = 0; i < 10; ++i) gc()->call_match("ConsoleOut", std::array{Value("line " + std::to_string(i))});
  gc()->call_match("ConsoleOut", std::array{Value("")});  // an empty line is ignored
  run(0.5);
  std::string expected;
  for (int i = 9; i >= 0; --i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(console(), expected);
  // Ten and not eleven: the empty line was never stored, rather than just left out of the text.
  EXPECT_EQ(gc()->Con.size(), 10u);

  run(19.0);  // 19.5 s after they arrived
  EXPECT_EQ(console(), expected);
  gc()->call_match("ConsoleOut", std::array{Value("late")});
  run(1.0);  // 20.5 s: the ten are gone, the late one stays
  EXPECT_EQ(console(), "late\n");
  EXPECT_EQ(gc()->Con, std::vector<std::string>{"late"});
  // timeout has to shrink together with Con, one entry for the one line still shown.
  EXPECT_EQ(gc()->timeout.size(), 1u);
  // The late line is now 21 s old, past its 20 s.
  run(20.0);
  EXPECT_EQ(console(), "");
  EXPECT_TRUE(gc()->Con.empty());
}

TEST_F(MatchTest, TheLocalTankTurnsInWholeStepsOfSensitivity) {
  host();
  GameObject* tank = eng().scene().find_path("/Player");
  ASSERT_NE(tank, nullptr);
  tank->set_active(true);
  GameObject* anchor = eng().scene().create_object("Main Camera", tank);  // as on a networked tank
  // It starts inactive, so the checks after the loop show that SetLocalPlayer both finds it under
  // the tank and switches it on.
  anchor->set_active(false);
  // The turn speed is the sensitivity divided by 20 with the fraction cut off: 59 / 20 = 2.95
  // gives 2, 60 gives 3 and 19 gives 0. SetLocalPlayer reads the stored setting, so it is stored
  // before each call.
  for (const auto& [sensitivity, turning] : {std::pair{59, 2}, {60, 3}, {40, 2}, {19, 0}, {100, 5}}) {
    prefs().set_int(keys::Sensitivity, sensitivity);
    gc()->call_match("SetLocalPlayer", std::array{Value(tank)});
    EXPECT_EQ(gc()->playerScript->rotatespeed, float(turning)) << sensitivity;
  }
  EXPECT_EQ(gc()->Player.get(), tank);
  EXPECT_TRUE(gc()->playerScript->Active);
  EXPECT_EQ(gc()->MainCamera.get(), anchor);
  EXPECT_TRUE(anchor->active_self());
  EXPECT_TRUE(gc()->call_match("GameCheck").as_bool().value_or(false));
  EXPECT_TRUE(log.has_info_containing("Player: "));
}

TEST_F(MatchTest, ADestroyedTankComesBackAndLeavingClearsTheDuplicateNameFlag) {
  host();
  GameObject* tank = eng().scene().find_path("/Player");
  tank->set_active(true);
  gc()->call_match("SetLocalPlayer", std::array{Value(tank)});
  run(2);
  gc()->call_match("MPlayerDied", std::array{Value(3)});
  frames(1);
  EXPECT_TRUE(shown("/Canvas/GameUI/Death panel"));
  run(4.2);
  EXPECT_FALSE(shown("/Canvas/GameUI/Death panel"));

  // Set first, so that reading 0 at the end proves that leaving cleared it.
  prefs().set_int(keys::Disconnect, 1);
  gc()->QuitGame();
  run(0.5);
  EXPECT_TRUE(manager->is_client_active()) << "leaving waits a second";
  // This makes 1.2 s since QuitGame(), past the one-second wait.
  run(0.7);
  EXPECT_EQ(prefs().get_int(keys::Disconnect), 0);
  EXPECT_FALSE(manager->is_client_active());
}

// What /metrics says of the match is what the match holds, and goes when the match ends.
TEST_F(MatchTest, OperatorsReadPlayersBotsAndTimeLeft) {
  // The endpoint starts before there is a match, so its figures have to follow the engine as
  // matches come and go.
  auto endpoint = engine::HealthEndpoint::start({}, engine::ServerFigures::of(eng()));
  ASSERT_NE(endpoint, nullptr);
  // Get() blocks until it is answered, and the answer comes from serve(), so the two have to run
  // side by side.
  auto metrics = [&] {
    // Served here, as the server's loop serves it between frames.
    auto res = testing_support::while_serving([&] { endpoint->serve(); },
                                              [&] { return httplib::Client("127.0.0.1", endpoint->port()).Get("/metrics"); });
    return res && res->status == 200 ? res->body : std::string("<no answer>");
  };
  host("1-Hills", 3, 2);
  join("Ann");
  join("Bob");
  spawn_bot();
  spawn_bot();
  run(30);
  const std::string text = metrics();
  // The line break in the searched text ends the number, so 20 players would not pass for 2.
  EXPECT_NE(text.find("ironcog_players 2\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ironcog_bots 2\n"), std::string::npos) << text;
  const auto figures = engine::ServerFigures::of(eng()).snapshot();
  ASSERT_TRUE(figures.match);
  // A match length of 2 minutes is 120 s, of which 30 s have been run.
  EXPECT_NEAR(figures.match->seconds_left, 120 - 30, 1.0);

  // Ends the match by its flag instead of running out the 90 s that remain.
  gc()->MstopAll = true;  // the match is over
  run(1);
  EXPECT_EQ(metrics().find("ironcog_players"), std::string::npos);
}

TEST_F(MatchTest, AMatchWithoutALimitHasNoEnd) {
  // Above 30 minutes a match has no limit, and 31 is the first such length. The figures still hold
  // a match, with infinity as the time left, so an endless match differs from no match.
  host("1-Hills", 0, 31);
  run(1);
  const auto figures = engine::ServerFigures::of(eng()).snapshot();
  ASSERT_TRUE(figures.match);
  EXPECT_TRUE(std::isinf(figures.match->seconds_left));
}

}  // namespace
}  // namespace match_test
