// The dedicated server's options: read from the command line, checked against each other,
// and hosted with by the lobby exactly as a host's choices on the panel are.
#include <gtest/gtest.h>

#include "app/options.h"
#include "engine/ui/toggle.h"
#include "lobby/server_settings.h"
#include "lobby_fixture.h"

namespace lobby_test {
namespace {

std::optional<app::Options> parse(std::vector<std::string> args, std::string& error) {
  return app::parse_options(args, error);
}

TEST(ServerOptions, AreReadWithTheServerFlag) {
  std::string error;
  auto o = parse({"--server", "--server-name", "Night Owls", "--map", "Forest", "--max-players", "24", "--bots", "9",
                  "--match-length", "unlimited", "--port", "28123", "--advertise", "127.0.0.1,224.0.0.224:40000"},
                 error);
  ASSERT_TRUE(o) << error;
  const lobby::ServerSettings& s = o->server_settings;
  EXPECT_EQ(s.server_name, "Night Owls");
  // Matched despite the capital F. Counting from 0 through snowy, hills, mountains, desert, forest
  // gives 4, in line with the hosting test below, where 3 loads the desert.
  EXPECT_EQ(s.map, 4);
  EXPECT_EQ(s.max_players, 24);
  EXPECT_EQ(s.bots, 9);
  // Unlimited is held as 31, one past the 30 minutes the option accepts as a number, so it cannot
  // be confused with a real length.
  EXPECT_EQ(s.match_length, 31);
  EXPECT_EQ(s.port, 28123);
  // The list is split at commas only; an address keeps its port in the text.
  EXPECT_EQ(s.advertise, (std::vector<std::string>{"127.0.0.1", "224.0.0.224:40000"}));
  // Assigning to o also changes what s refers to, so the checks from here on read through o.
  o = parse({"--server"}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->server_settings.port, 28000);
  EXPECT_FALSE(o->server_settings.map);
  EXPECT_NE(app::usage_text().find("--max-players N"), std::string::npos);
  // List services over https:// anywhere, over plain http:// on this machine, or elsewhere
  // when the operator says so.
  o = parse({"--server", "--register-with", "https://list.example.net", "--register-with", "http://127.0.0.1:8080",
             "--register-with", "http://localhost:8080"},
            error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->server_settings.register_with.size(), 3u);
  // The same address without --allow-plain-http is among the refused cases in the next test.
  o = parse({"--server", "--allow-plain-http", "--register-with", "http://list.example.net:8080"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->online_trust.allow_plain_http);
}

TEST(ServerOptions, BadValuesAreClearErrors) {
  // Each case pairs arguments with the whole expected message, so rewording an error means
  // changing it here too. Some cases fail on a single value, others only in combination: 12
  // players lies within 2 to 25 but exceeds the 9 that hills allows, and 9 bots exceeds the 8 that
  // 10 players allow.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--map", "hills"}, "--map is for the dedicated server (--server)"},
      {{"--server", "--map", "moon"}, "--map needs snowy, hills, mountains, desert, forest or random, got \"moon\""},
      {{"--server", "--max-players", "1"}, "--max-players needs a number from 2 to 25, got \"1\""},
      {{"--server", "--max-players", "x"}, "--max-players needs a number from 2 to 25, got \"x\""},
      {{"--server", "--match-length", "45"}, "--match-length needs minutes from 1 to 30, got \"45\" (or unlimited)"},
      {{"--server", "--port", "70000"}, "--port needs a port from 1 to 65535, got \"70000\""},
      {{"--server", "--map", "hills", "--max-players", "12"}, "--max-players 12 is more than the map allows (9)"},
      {{"--server", "--max-players", "10", "--bots", "9"}, "--bots 9 is more than 10 players allow (8)"},
      {{"--server", "--server-name"}, "--server-name needs a value (NAME)"},
      {{"--server", "--advertise", "127.0.0.1,nowhere"},
       "--advertise needs addresses as a.b.c.d or a.b.c.d:port, separated by commas, got \"127.0.0.1,nowhere\""},
      {{"--server", "--register-with", "ftp://list.example.net"},
       "--register-with needs a list service's https://host[:port] address: \"ftp://list.example.net\" is not an "
       "http:// or https:// address"},
      {{"--server", "--register-with", "http://list.example.net:8080"},
       "--register-with http://list.example.net:8080: plain http:// to list.example.net is refused: it would cross the "
       "network unencrypted (use https://, or allow it with --allow-plain-http)"},
      {{"--ca-file", "/nonexistent/ca.pem"}, "--ca-file: cannot read /nonexistent/ca.pem"},
      {{"--list-service", "--tls-certificate", "list.pem"}, "HTTPS needs both --tls-certificate and --tls-key"},
      {{"--tls-key", "list.key"}, "--tls-key is for the list service (--list-service)"},
  };
  for (const auto& [args, message] : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the comparison.
    std::string error;
    // The last argument is printed on failure to tell which case it was.
    EXPECT_FALSE(parse(args, error)) << args.back();
    EXPECT_EQ(error, message);
  }
}

using DedicatedServerLobbyTest = LobbyTest;

TEST_F(DedicatedServerLobbyTest, HostsWithTheOperatorsChoicesAndStoresThem) {
  lobby::ServerSettings settings;
  // The space and the exclamation mark are there to be altered: the panel and the stored name both
  // read "Night_Owls", with the space replaced and the mark dropped.
  settings.server_name = "Night Owls!";
  settings.map = 3;
  settings.max_players = 16;
  settings.bots = 11;
  settings.match_length = 12;
  // Differs from the default of 28000, so the port check below shows that the setting reached the
  // host request.
  settings.port = 28123;
  // The settings go straight to the engine without passing through the command line. They and the
  // "Server" preference have to be in place before lobby(), which already runs the first frame.
  lobby::set_server_settings(eng(), settings);
  prefs().set_int("Server", 1);
  lobby();
  EXPECT_EQ(text_of("/Canvas/NewServer/NameInput/TextI"), "Night_Owls");
  EXPECT_EQ(text_of("/Canvas/NewServer/MatchLengthValue"), "12 Minutes");
  // The panel is checked right after the first frame, but hosting only after a further 1.1
  // seconds. Asserting exactly one request guards the indexing below and shows that hosting did
  // not repeat in that time.
  run_for(1.1);
  ASSERT_EQ(connection()->hosted.size(), 1u);
  EXPECT_EQ(connection()->hosted[0].port, 28123);
  EXPECT_EQ(connection()->hosted[0].max_connections, 16);
  // Map 3 from the settings has become a scene name by the time the connection manager is asked.
  EXPECT_EQ(connection()->hosted[0].online_scene, "10-Desert");
  EXPECT_EQ(prefs().get_string("ServerName"), "Night_Owls");
  EXPECT_EQ(prefs().get_int("MaxPlayers"), 16);
  EXPECT_EQ(prefs().get_int("MaxBots"), 11);
  // The bot count is stored under two keys, and both must hold 11.
  EXPECT_EQ(prefs().get_int("AMaxBots"), 11);
  EXPECT_EQ(prefs().get_int("MatchLength"), 12);
}

TEST(ServerOptions, ATeamMatchAndPowerupsAreFlags) {
  std::string error;
  // Neither option takes a value: --powerups directly after --team is read as an option of its
  // own.
  auto o = parse({"--server", "--team", "--powerups"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->server_settings.teams);
  EXPECT_TRUE(o->server_settings.powerups);
  // Parsing again without the flags shows that both default to off and that nothing carries over
  // from the earlier parse.
  o = parse({"--server"}, error);
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->server_settings.teams);
  EXPECT_FALSE(o->server_settings.powerups);
  EXPECT_FALSE(parse({"--team"}, error));
  EXPECT_EQ(error, "--team is for the dedicated server (--server)");
  EXPECT_NE(app::usage_text(app::Program::Server).find("--powerups"), std::string::npos);
}

TEST_F(DedicatedServerLobbyTest, ThePanelsTogglesShowTheModeTheServerPlaysAndItIsStored) {
  lobby::ServerSettings settings;
  settings.teams = true;
  settings.powerups = true;
  lobby::set_server_settings(eng(), settings);
  prefs().set_int("Server", 1);
  lobby();
  // Looks up a toggle by name under the panel. The path must exist, since the result is used
  // without a null check.
  auto on = [&](const char* toggle) {
    return at(std::string("/Canvas/NewServer/") + toggle)->get_component<engine::Toggle>()->is_on();
  };
  EXPECT_TRUE(on("TeamToggle"));
  // The two mode toggles are opposites, so choosing teams has to switch this one off as well as
  // the other on.
  EXPECT_FALSE(on("SingleToggle"));
  EXPECT_TRUE(on("PowerupsToggle"));
  run_for(1.1);
  ASSERT_EQ(connection()->hosted.size(), 1u);
  // The preferences hold whole numbers, so a flag that is on is stored as 1.
  EXPECT_EQ(prefs().get_int("IsTeam"), 1);
  EXPECT_EQ(prefs().get_int("Powerups"), 1);
}

}  // namespace
}  // namespace lobby_test
