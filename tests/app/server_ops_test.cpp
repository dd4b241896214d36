// A dedicated server's operator side around the loop: figures from its frames, the options
// file read again on SIGHUP, and SIGTERM draining the server before it stops. The signals are
// real ones, raised in this process.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <httplib.h>
#include <unistd.h>

#include "app/game_app.h"
#include "app/server_ops.h"
#include "engine/net/content_hash.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/protocol.h"
#include "engine/ops/drain.h"
#include "engine/ops/server_figures.h"
#include "engine/ops/signals.h"
#include "lobby/network_manager_link.h"
#include "lobby/server_settings.h"
#include "support/engine_fixture.h"
#include "support/serving.h"

namespace {

class ServerOpsTest : public testing_support::EngineTest {
 protected:
  ServerOpsTest() { engine::reset_server_signals(); }
  ~ServerOpsTest() override { engine::reset_server_signals(); }

  // A server whose options come from `file_text` in an options file.
  std::unique_ptr<app::ServerOps> start_server(const std::string& file_text) {
    // The path and the words are kept as members because the server resolves the same command line
    // again on SIGHUP, and the tests rewrite the file under that same path.
    options_file_ = profile().write("server.conf", file_text);
    command_line_ = {"--server", "--headless", "--options-file", options_file_.string()};
    std::string error;
    auto options = app::resolve_options(command_line_, error);
    EXPECT_TRUE(options) << error;
    return std::make_unique<app::ServerOps>(eng(), *options, command_line_);
  }

  std::filesystem::path options_file_;
  std::vector<std::string> command_line_;
};

// Frames (as the loop runs them) until the server asks to quit; false if it has not within 10 s.
bool frames_until_stopped(app::ServerOps& server, engine::Engine& eng) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!eng.quit_requested() && std::chrono::steady_clock::now() < until) {
    server.after_frame(0.001);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return eng.quit_requested();
}

// The status of GET `path` (/healthz unless said), served by the server's loop while the client waits.
int health_status(app::ServerOps& server, const std::string& address, const char* path = "/healthz") {
  const int port = *server.endpoint_port();
  auto res = testing_support::while_serving([&] { server.serve_endpoint(); },
                                            [&] { return httplib::Client(address, port).Get(path); });
  return res ? res->status : -1;
}

TEST_F(ServerOpsTest, FramesReportTheirTimesAndTheScene) {
  auto server = start_server("metrics-port = 0\n");
  ASSERT_TRUE(server->started());
  ASSERT_TRUE(server->endpoint_port());
  EXPECT_EQ(health_status(*server, "127.0.0.1"), 503);  // no frame yet

  server->after_frame(0.002);
  server->after_frame(0.004);
  const auto figures = engine::ServerFigures::of(eng()).snapshot();
  EXPECT_EQ(figures.map, eng().scene().name());
  EXPECT_DOUBLE_EQ(*figures.tick_mean_seconds, 0.003);
  EXPECT_DOUBLE_EQ(*figures.tick_worst_seconds, 0.004);
  EXPECT_EQ(health_status(*server, "127.0.0.1"), 200);
}

TEST_F(ServerOpsTest, HangUpReadsTheOptionsFileAgain) {
  auto server = start_server("metrics-port = 0\n");
  server->after_frame(0.001);
  ASSERT_TRUE(server->endpoint_port());

  // The endpoint moves to another loopback address; the match's options are there for the
  // next hosting.
  profile().write("server.conf", "metrics-port = 0\nmetrics-address = 127.0.0.2\nmap = forest\nserver-name = Owls\n");
  std::raise(SIGHUP);
  server->after_frame(0.001);
  EXPECT_TRUE(log.has_info_containing("Server options reloaded from " + options_file_.string()));
  EXPECT_EQ(server->options().metrics_address, "127.0.0.2");
  EXPECT_EQ(lobby::server_settings(eng()).map, 4);
  EXPECT_EQ(lobby::server_settings(eng()).server_name, "Owls");
  ASSERT_TRUE(server->endpoint_port());
  EXPECT_EQ(health_status(*server, "127.0.0.2"), 200);

  // A broken file changes nothing.
  profile().write("server.conf", "metrics-port = lots\nmap = hills\n");
  std::raise(SIGHUP);
  server->after_frame(0.001);
  EXPECT_TRUE(log.has_error_containing("Server options not reloaded: --metrics-port needs a port number"));
  EXPECT_EQ(server->options().metrics_address, "127.0.0.2");
  EXPECT_EQ(lobby::server_settings(eng()).map, 4);
  EXPECT_EQ(health_status(*server, "127.0.0.2"), 200);

  // A folder in the file's place (or anything but a regular file) is not read: nothing changes.
  std::filesystem::remove(options_file_);
  std::filesystem::create_directory(options_file_);
  std::raise(SIGHUP);
  server->after_frame(0.001);
  EXPECT_TRUE(log.has_error_containing("Server options not reloaded: the options file " + options_file_.string() +
                                       " is not a regular file"));
  EXPECT_EQ(server->options().metrics_address, "127.0.0.2");
  EXPECT_EQ(lobby::server_settings(eng()).server_name, "Owls");
  std::filesystem::remove(options_file_);

  // Without a port the endpoint stops.
  profile().write("server.conf", "# no endpoint\n");
  std::raise(SIGHUP);
  server->after_frame(0.001);
  EXPECT_FALSE(server->endpoint_port());
  EXPECT_FALSE(eng().quit_requested());
}

// Holds a drain open until the test sets let_go, and counts how often it was told to begin, so
// that a repeated begin_drain would be noticed.
struct TellingClients : engine::DrainParticipant {
  int told = 0;
  bool let_go = false;
  void begin_drain() override { ++told; }
  bool drained() const override { return let_go; }
};

TEST_F(ServerOpsTest, TerminateDrainsThenStopsBetweenFrames) {
  TellingClients clients;
  engine::ServerDrain::of(eng()).add(&clients);
  auto server = start_server("metrics-port = 0\n");
  server->after_frame(0.001);

  std::raise(SIGTERM);
  EXPECT_FALSE(server->draining());  // nothing happens inside the handler
  server->after_frame(0.001);
  EXPECT_TRUE(server->draining());
  EXPECT_EQ(clients.told, 1);
  EXPECT_TRUE(engine::ServerFigures::of(eng()).snapshot().draining);
  EXPECT_EQ(health_status(*server, "127.0.0.1", "/readyz"), 503);
  EXPECT_EQ(health_status(*server, "127.0.0.1"), 200) << "alive while it drains";
  EXPECT_FALSE(eng().quit_requested());  // the clients are still being let go

  server->after_frame(0.001);
  EXPECT_FALSE(eng().quit_requested());
  clients.let_go = true;
  // Let go: it stops once the drain has been seen for its shortest time.
  EXPECT_TRUE(frames_until_stopped(*server, eng()));
  EXPECT_EQ(eng().exit_code(), 0);
  EXPECT_EQ(clients.told, 1);
  EXPECT_TRUE(log.has_info_containing("Server stopped"));
  engine::ServerDrain::of(eng()).remove(&clients);
}

TEST_F(ServerOpsTest, ASecondStopSignalEndsTheDrain) {
  TellingClients clients;
  engine::ServerDrain::of(eng()).add(&clients);
  auto server = start_server("");
  std::raise(SIGINT);
  server->after_frame(0.001);
  EXPECT_FALSE(eng().quit_requested());
  std::raise(SIGTERM);
  server->after_frame(0.001);
  EXPECT_TRUE(eng().quit_requested());
  EXPECT_EQ(eng().exit_code(), 0);
  EXPECT_TRUE(log.has_info_containing("Server stopped by a second signal"));
  engine::ServerDrain::of(eng()).remove(&clients);
}

// A connection manager serving on the in-memory network, and a raw client of it.
TEST_F(ServerOpsTest, TheConnectionsReportTheirTrafficAndAreClosedByTheDrain) {
  app::register_all_classes();
  engine::net::MemoryNetwork network;
  engine::GameObject* holder = make("NetworkManager");
  auto* manager = holder->add_component<engine::net::NetworkManager>();
  holder->add_component<lobby::NetworkManagerLink>();  // the manager's part of a drain
  manager->set_transport_factory([&] { return std::unique_ptr<engine::net::Transport>(network.make_transport()); });
  manager->network_port = 0;
  ASSERT_TRUE(manager->start_server());
  auto server = start_server("");
  frames(1);
  server->after_frame(0.001);
  auto figures = engine::ServerFigures::of(eng()).snapshot();
  ASSERT_TRUE(figures.network);
  EXPECT_EQ(figures.network->refused_calls_total, 0u);

  auto client = network.make_transport();
  auto peer = client->connect({engine::os::Ipv4Address::loopback(), static_cast<std::uint16_t>(manager->network_port)},
                              engine::net::connect_code());
  ASSERT_TRUE(peer);
  frames(2);
  const std::vector<std::uint8_t> nonsense{0xee, 1, 2, 3};  // no such message type
  client->send(*peer, engine::net::Channel::World, nonsense);
  frames(2);
  server->after_frame(0.001);
  figures = engine::ServerFigures::of(eng()).snapshot();
  EXPECT_EQ(figures.network->refused_calls_total, 1u);
  EXPECT_GE(figures.network->bytes_in_total, nonsense.size());
  EXPECT_GT(figures.network->bytes_out_total, 0u);  // what the server told the new client

  std::raise(SIGTERM);
  server->after_frame(0.001);
  EXPECT_FALSE(manager->is_server_active());
  EXPECT_TRUE(frames_until_stopped(*server, eng()));
  bool told = false;
  while (auto e = client->poll())
    if (e->kind == engine::net::TransportEvent::Kind::Disconnected)
      told = e->code == static_cast<std::uint32_t>(engine::net::CloseReason::Closed);
  EXPECT_TRUE(told);
}

// With nobody connected to its match the server rests (no frames until something comes or
// is due); a player who connects wakes it; a signal ends the rest's wait at once.
TEST_F(ServerOpsTest, RestsWhileNobodyIsConnectedAndWakesForAPlayer) {
  app::register_all_classes();
  eng().scenes().reset_to_empty("9-Forest");
  engine::net::MemoryNetwork network;
  auto* manager = make("NetworkManager")->add_component<engine::net::NetworkManager>();
  manager->set_transport_factory([&] { return std::unique_ptr<engine::net::Transport>(network.make_transport()); });
  manager->network_port = 0;
  ASSERT_TRUE(manager->start_server());
  auto server = start_server("");
  // A map's first report may still count the server's own placeholder: no rest on it.
  engine::ServerFigures::of(eng()).report_match({.players = 1, .bots = 0, .seconds_left = 300});
  frames(1);
  server->after_frame(0.001);
  EXPECT_FALSE(server->may_rest());
  engine::ServerFigures::of(eng()).report_match({.players = 0, .bots = 0, .seconds_left = 300});
  server->after_frame(0.001);
  EXPECT_TRUE(server->may_rest());
  EXPECT_TRUE(log.has_info_containing("Server resting"));

  auto client = network.make_transport();
  ASSERT_TRUE(client->connect({engine::os::Ipv4Address::loopback(), static_cast<std::uint16_t>(manager->network_port)},
                              engine::net::connect_code()));
  frames(2);
  server->after_frame(0.001);
  EXPECT_FALSE(server->may_rest());
  EXPECT_TRUE(log.has_info_containing("Server awake"));

  std::thread hang_up([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(::getpid(), SIGHUP);
  });
  const auto before = std::chrono::steady_clock::now();
  server->wait(app::ServerOps::kLongestRestSeconds);
  hang_up.join();
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count(),
            app::ServerOps::kLongestRestSeconds * 0.8);
  manager->stop_server();  // before `network` goes
}

}  // namespace
