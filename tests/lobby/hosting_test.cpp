// The lobby with the real connection manager, on loopback and on ports the test picks: a
// dedicated server hosts its map, advertises it and tells its operator; a client's failures
// come back as the lobby's messages, and so does a match its server ended.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene_manager.h"
#include "engine/net/network_manager.h"
#include "engine/ops/drain.h"
#include "engine/os/udp.h"
#include "lobby/advertisement_sender.h"
#include "lobby/server_log.h"
#include "lobby/server_settings.h"
#include "lobby_fixture.h"
#include "support/engine_fixture.h"

namespace lobby_test {
namespace {

// A port that was free a moment ago (the system's pick for a listener that then closes).
int free_port() {
  engine::os::UdpListener probe;
  if (!probe.start(0)) return 0;
  return probe.port();
}

class HostingTest : public LobbyTest {
 protected:
  HostingTest() {
    testing_support::use_loopback_only();
    real_connection_manager = true;
    lobby::ServerLog::set_output(eng(), &server_log);
  }
  ~HostingTest() override { lobby::ServerLog::set_output(eng(), nullptr); }
  engine::net::NetworkManager* manager() {
    engine::GameObject* o = eng().scene().find_path("/NetworkManager");
    return o ? o->get_component<engine::net::NetworkManager>() : nullptr;
  }
  template <class F>
  bool frames_until(F done, int limit = 1500) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  std::string message() { return shown("/Canvas/Message") ? text_of("/Canvas/Message/Text") : "<no message>"; }

  std::ostringstream server_log;
};

TEST_F(HostingTest, ADedicatedServerHostsItsMapAdvertisesItAndTellsItsOperator) {
  engine::os::UdpListener hearing;
  ASSERT_TRUE(hearing.start(0)) << hearing.error();
  lobby::ServerSettings settings;
  settings.server_name = "Night Owls";
  settings.map = 1;
  settings.max_players = 8;
  settings.bots = 2;
  settings.match_length = 12;
  settings.port = free_port();
  ASSERT_GT(settings.port, 0);
  lobby::set_server_settings(eng(), settings);
  prefs().set_int("Server", 1);
  before_first_frame = [&] {
    at("/NetworkManager")->get_component<lobby::LanAdvertiser>()->Destinations = {"127.0.0.1:" +
                                                                                  std::to_string(hearing.port())};
  };
  lobby();
  ASSERT_TRUE(frames_until([&] { return eng().scene().name() == "1-Hills"; }));
  ASSERT_TRUE(manager());
  EXPECT_TRUE(manager()->is_host());
  EXPECT_EQ(manager()->network_port, settings.port);
  EXPECT_EQ(manager()->max_connections, 8);
  EXPECT_EQ(prefs().get_int("MaxBots"), 2);

  // The match is advertised from the map: name, tag, map, its players (the server's own
  // placeholder is none) and the time its clock has left.
  std::optional<engine::os::Datagram> heard;
  ASSERT_TRUE(frames_until([&] { return (heard = hearing.take()).has_value(); }));
  EXPECT_EQ(heard->data, "Night_Owls:KVN:8:Hills:0:11:59");
  EXPECT_TRUE(heard->sender.address.is_loopback());
  EXPECT_NE(server_log.str().find("Map: Lobby\n"), std::string::npos) << server_log.str();
  EXPECT_NE(server_log.str().find("Map: 1-Hills\n"), std::string::npos) << server_log.str();

  // Told to stop (SIGTERM), the server lets its clients go.
  engine::ServerDrain::of(eng()).begin();
  EXPECT_FALSE(manager()->is_server_active());
  EXPECT_TRUE(engine::ServerDrain::of(eng()).finished());
  frames(3);
  EXPECT_EQ(eng().scene().name(), "1-Hills") << "a server that stops for good does not host again from the lobby";
}

// A player who hosts and then leaves the match (the match's "Disconnect": the server stops,
// then the host's own client) is back in the lobby, ready to host or join again.
TEST_F(HostingTest, AHostThatStopsItsMatchIsBackInTheLobby) {
  lobby();
  hub()->GamePort = free_port();
  hub()->StartHost();
  ASSERT_TRUE(frames_until([&] { return eng().scene().name() == "7-Snowy"; }));  // the panel's first map
  ASSERT_TRUE(manager()->is_host());
  frames(2);
  manager()->stop_server();
  manager()->stop_client();
  ASSERT_TRUE(frames_until([&] { return eng().scene().name() == "Lobby"; }, 20));
  run_for(1.5);
  EXPECT_TRUE(shown("/HUBControl"));
  EXPECT_FALSE(manager()->is_server_active());
}

TEST_F(HostingTest, APlayersLobbyAdvertisesNothingUntilItHosts) {
  engine::os::UdpListener hearing;
  ASSERT_TRUE(hearing.start(0));
  before_first_frame = [&] {
    at("/NetworkManager")->get_component<lobby::LanAdvertiser>()->Destinations = {"127.0.0.1:" +
                                                                                  std::to_string(hearing.port())};
  };
  lobby();
  run_for(2);  // an advertiser would have sent at 0.3 s and every 0.6 s since
  // A marker sent now arrives after anything the lobby sent before it: once it is heard,
  // it must be the only datagram that came.
  engine::os::UdpSender marker;
  ASSERT_TRUE(marker.send_to({engine::os::Ipv4Address::parse("127.0.0.1").value(), hearing.port()}, "marker"));
  std::optional<engine::os::Datagram> heard;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(heard = hearing.take()) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->data, "marker");
  EXPECT_EQ(hearing.received_count(), 1u) << "the lobby advertised before it hosted";
  EXPECT_EQ(server_log.str(), "");  // a player's game tells no operator anything
}

TEST_F(HostingTest, AServerNameThatCannotBeLookedUpIsCode11) {
  lobby();
  hub()->StartClient("nowhere.example.com");
  ASSERT_TRUE(frames_until([&] { return message() != "<no message>"; }));
  EXPECT_EQ(message(), "Could not reach the server, check your internet connection and try again.");
  run_for(3.5);
  EXPECT_EQ(message(), "Could not reach the server, check your internet connection and try again.");
  EXPECT_FALSE(log.has_info_containing("Timed Out"));
}

TEST_F(HostingTest, NoServerOnThePortTimesOutAfterThreeSeconds) {
  lobby();
  hub()->GamePort = free_port();
  hub()->StartClient("127.0.0.1");
  frames(1);
  EXPECT_TRUE(manager()->is_client_active());
  run_for(3.1);
  EXPECT_EQ(message(), "Could not connect to server: Timed out");
  EXPECT_FALSE(manager()->is_client_active());
}

TEST_F(HostingTest, APortThatIsTakenIsToldOnScreen) {
  const int port = free_port();
  engine::GameObject* other = make("Other Server");
  auto* taken = other->add_component<engine::net::NetworkManager>();
  taken->network_port = port;
  ASSERT_TRUE(taken->start_server());
  lobby();
  hub()->GamePort = port;
  hub()->StartHost();
  run_for(1.2);
  EXPECT_EQ(message(), "Could not start the server: port " + std::to_string(port) + " is not free.");
}

// A server in an engine of its own (another process, as far as the client can tell), serving
// an empty scene under the name of a map the client has.
struct BareServer {
  testing_support::TempDir dir;
  std::unique_ptr<engine::Engine> eng;
  engine::net::NetworkManager* manager = nullptr;
  BareServer() {
    dir.write("map.json", R"({"objects": []})");
    eng = std::make_unique<engine::Engine>(testing_support::EngineTest::default_options(dir.path() / "profile"));
    eng->scenes().set_build_list({{"1-Hills", (dir.path() / "map.json").string()}});
    eng->scenes().load_now("1-Hills");
    manager = eng->scene().create_object("NetworkManager")->add_component<engine::net::NetworkManager>();
    manager->network_port = 0;
    manager->start_server();
  }
};

TEST_F(HostingTest, AMatchTheServerEndedIsToldOnReturningToTheLobby) {
  const struct {
    bool server_dies;  // else it stops and says so
    const char* shown;
  } cases[] = {{true, "Lost the connection to the server."}, {false, "The server closed the match."}};
  for (const auto& c : cases) {
    BareServer server;
    ASSERT_TRUE(server.manager->is_server_active());
    bool serving = true;
    auto both = [&](auto done) {
      return frames_until(
          [&] {
            if (serving) server.eng->run_frame();
            return done();
          },
          4000);
    };
    lobby();
    hub()->GamePort = server.manager->network_port;
    hub()->StartClient("127.0.0.1");
    ASSERT_TRUE(both([&] { return eng().scene().name() == "1-Hills" && manager()->is_client_connected(); }));

    if (c.server_dies) serving = false;  // it never answers again
    else server.manager->stop_server();
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(both([&] { return eng().scene().name() == "Lobby" && message() != "<no message>"; }));
    EXPECT_LE(std::chrono::steady_clock::now() - ended, std::chrono::seconds(5));
    EXPECT_EQ(message(), c.shown);
    // Told once: the lobby opened again says nothing.
    lobby();
    EXPECT_EQ(message(), "<no message>");
  }
}

}  // namespace
}  // namespace lobby_test
