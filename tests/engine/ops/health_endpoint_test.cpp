// The health and metrics endpoint over real HTTP on loopback: what it serves follows the
// figures, and a port it cannot have is an error, not a silent failure.
#include <gtest/gtest.h>

#include <httplib.h>

#include "engine/log/log.h"
#include "engine/ops/health_endpoint.h"

namespace {

using engine::HealthEndpoint;
using engine::ServerFigures;

std::unique_ptr<HealthEndpoint> start_on_any_port(ServerFigures& figures) {
  engine::HealthEndpointSettings settings;
  settings.version = "9.8.7";
  return HealthEndpoint::start(settings, figures);
}

TEST(HealthEndpoint, ServesTheFiguresAsTheyAreNow) {
  ServerFigures figures;
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  ASSERT_GT(endpoint->port(), 0);
  httplib::Client client("127.0.0.1", endpoint->port());

  auto health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);  // no tick yet
  EXPECT_EQ(health->body, "starting\n");

  figures.record_tick(0.003);
  figures.report_map("1-Hills");
  figures.report_match({3, 2, 120});
  health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(health->body, "ok\n");

  auto metrics = client.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->status, 200);
  EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  for (const char* line : {"ironcog_info{version=\"9.8.7\"} 1\n", "ironcog_map_info{map=\"1-Hills\"} 1\n",
                           "ironcog_players 3\n", "ironcog_bots 2\n", "ironcog_match_time_left_seconds 120\n",
                           "ironcog_tick_mean_seconds 0.003\n", "ironcog_draining 0\n"})
    EXPECT_NE(metrics->body.find(line), std::string::npos) << line;
  EXPECT_EQ(metrics->body.find("_bytes"), std::string::npos);  // no network has reported

  figures.set_draining(true);
  health = client.Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 503);
  EXPECT_EQ(health->body, "draining\n");
  EXPECT_NE(client.Get("/metrics")->body.find("ironcog_draining 1\n"), std::string::npos);

  auto other = client.Get("/admin");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->status, 404);
  auto post = client.Post("/metrics", "x", "text/plain");
  ASSERT_TRUE(post);
  EXPECT_NE(post->status, 200);
}

TEST(HealthEndpoint, APortInUseIsAnErrorLine) {
  ServerFigures figures;
  auto first = start_on_any_port(figures);
  ASSERT_TRUE(first);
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

TEST(HealthEndpoint, StopsWithAClientThatAsksToKeepItsConnection) {
  ServerFigures figures;
  auto endpoint = start_on_any_port(figures);
  ASSERT_TRUE(endpoint);
  httplib::Client client("127.0.0.1", endpoint->port());
  client.set_keep_alive(true);
  ASSERT_TRUE(client.Get("/metrics"));
  endpoint.reset();  // joins its threads; the client's connection must not hold them
  EXPECT_FALSE(client.Get("/metrics"));
}

}  // namespace
