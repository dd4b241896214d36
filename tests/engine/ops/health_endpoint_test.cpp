// The health and metrics endpoint over real HTTP on loopback, served on this thread as the
// server's loop serves it: what it serves follows the figures, liveness and readiness apart, a
// port it cannot have is an error, and no client can stall it, keep its connection or make it
// answer more than it should.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "engine/ops/health_endpoint.h"
#include "support/serving.h"

namespace {

using engine::HealthEndpoint;
using engine::ServerFigures;
using testing_support::while_serving;

// Address and port stay at their defaults, and the port really bound is read from `port()`. A
// failed start gives null, so callers assert the result before using it.
std::unique_ptr<HealthEndpoint> start_on_any_port(ServerFigures& figures) {
  engine::HealthEndpointSettings settings;
  settings.version = "9.8.7";
  return HealthEndpoint::start(settings, figures);
}

// GET path, served by `endpoint` on this thread while the client waits on another.
httplib::Result get(HealthEndpoint& endpoint, const std::string& path, httplib::Headers headers = {}) {
  return while_serving([&] { endpoint.serve(); },
                       [&] {
                         httplib::Client client("127.0.0.1", endpoint.port());
                         client.set_read_timeout(10, 0);
                         return client.Get(path.c_str(), headers);
                       });
}

TEST(HealthEndpoint, ServesTheFiguresAsTheyAreNow) {
  ServerFigures figures;
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  ASSERT_GT(endpoint->port(), 0);

  auto health = get(*endpoint, "/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);  // no tick yet
  EXPECT_EQ(health->body, "starting\n");

  figures.record_tick(0.003);
  figures.report_map("1-Hills");
  figures.report_match({3, 2, 120});
  health = get(*endpoint, "/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");
  EXPECT_EQ(health->get_header_value("Connection"), "close") << "one request a connection";

  auto metrics = get(*endpoint, "/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line : {"ironcog_info{version=\"9.8.7\"} 1\n", "ironcog_map_info{map=\"1-Hills\"} 1\n",
                           "ironcog_players 3\n", "ironcog_bots 2\n", "ironcog_match_time_left_seconds 120\n",
                           "ironcog_tick_mean_seconds 0.003\n", "ironcog_draining 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line;
  EXPECT_EQ(metrics->body.find("_bytes"), std::string::npos);  // no network has reported

  auto other = get(*endpoint, "/admin");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  auto post = while_serving([&] { endpoint->serve(); },
                            [&] { return httplib::Client("127.0.0.1", endpoint->port()).Post("/metrics", "x", "text/plain"); });
  ASSERT_TRUE(post);
  EXPECT_EQ(post->status, 405);
}

TEST(HealthEndpoint, ReadyOnlyWhileHostingAndNotDrainingAliveThroughTheDrain) {
  ServerFigures figures;
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  figures.record_tick(0.003);
  figures.report_map("Lobby");
  auto ready = get(*endpoint, "/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 503);
  EXPECT_EQ(ready->body, "not hosting\n");

  figures.set_hosting(true);
  ready = get(*endpoint, "/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 200);
  EXPECT_EQ(ready->body, "ready\n");

  figures.set_draining(true);
  ready = get(*endpoint, "/readyz");
  ASSERT_TRUE(ready);
  EXPECT_EQ(ready->status, 503);
  EXPECT_EQ(ready->body, "draining\n");
  auto alive = get(*endpoint, "/healthz");
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->status, 200) << "a draining server is not restarted";
  EXPECT_EQ(alive->body, "draining\n");
  EXPECT_NE(get(*endpoint, "/metrics")->body.find("ironcog_draining 1\n"), std::string::npos);
}

TEST(HealthEndpoint, APortInUseIsAnErrorLine) {
  ServerFigures figures;
  auto first = start_on_any_port(figures);
  ASSERT_TRUE(first);
  // Created after the first endpoint, so it counts only the errors of the two failed starts: one,
  // then two in all.
  engine::LogCapture log;
  engine::HealthEndpointSettings taken;
  taken.port = first->port();
  EXPECT_FALSE(HealthEndpoint::start(taken, figures));
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("cannot listen on 127.0.0.1:" + std::to_string(first->port())), std::string::npos);

  engine::HealthEndpointSettings unusable;
  unusable.address = "not an address";
  EXPECT_FALSE(HealthEndpoint::start(unusable, figures));
  EXPECT_EQ(log.errors().size(), 2u);
}

// A TCP connection from `source` (a loopback address) to the endpoint that sends nothing.
int idle_connection(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(std::uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
  return fd;
}

TEST(HealthEndpoint, IdleConnectionsFromOneAddressNeitherStallTheProbesNorStay) {
  ServerFigures figures;
  figures.record_tick(0.003);
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  // Someone opens 20 connections and sends nothing (they hold no worker: there is none).
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(idle_connection("127.0.0.2", endpoint->port()));
  for (int i = 0; i < 50; ++i) endpoint->serve();
  // The probe, from another address, is answered at once.
  auto health = get(*endpoint, "/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  // Each idle connection is closed: the ones over the per-address cap at once, the rest after
  // the time-out (2 s; 15 s allowed here for a loaded machine).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  int closed = 0;
  for (int fd : idle) {
    timeval short_wait{0, 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &short_wait, sizeof short_wait);
    char byte = 0;
    while (std::chrono::steady_clock::now() < until) {
      endpoint->serve();
      const ssize_t n = ::recv(fd, &byte, 1, 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
        ++closed;
        break;
      }
    }
    ::close(fd);
  }
  EXPECT_EQ(closed, 20);
}

TEST(HealthEndpoint, ByteRangesAreNotServed) {
  ServerFigures figures;
  figures.record_tick(0.003);
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  std::string ranges = "bytes=0-1";
  for (int i = 0; i < 2000; ++i) ranges += ",0-" + std::to_string(i % 300);
  auto metrics = get(*endpoint, "/metrics", {{"Range", ranges.substr(0, 8000)}});
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_LT(metrics->body.size(), 2000u) << "the plain figures, once";
  EXPECT_EQ(metrics->get_header_value("Content-Range"), "");
}

TEST(HealthEndpoint, StopsWithAClientThatAsksToKeepItsConnection) {
  ServerFigures figures;
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  httplib::Client client("127.0.0.1", endpoint->port());
  client.set_keep_alive(true);
  ASSERT_TRUE(while_serving([&] { endpoint->serve(); }, [&] { return client.Get("/metrics"); }));
  const int port = endpoint->port();
  endpoint.reset();  // closes every connection; nothing is left to wait for
  httplib::Client after("127.0.0.1", port);
  after.set_connection_timeout(1, 0);
  EXPECT_FALSE(after.Get("/metrics"));
}

}  // namespace
