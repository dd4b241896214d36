// The server's figures: tick times over the last minute, traffic rates, absent figures, and
// how they read in the metrics text and the health verdict.
#include <gtest/gtest.h>

#include <limits>

#include "engine/ops/metrics_text.h"
#include "engine/ops/server_figures.h"

namespace {

using engine::FiguresSnapshot;
using engine::OpsClock;
using engine::ServerFigures;

// Feeds ServerFigures ticks, traffic totals, map and match at made-up clock times, then takes a
// snapshot at a chosen time, so a minute of ageing needs no waiting. The snapshot's optionals are
// checked directly or through the metrics text made from them. The verdict tests fill a
// FiguresSnapshot by hand instead, so each case sets just the fields it is about.
OpsClock::time_point at(double seconds) {
  return OpsClock::time_point(std::chrono::duration_cast<OpsClock::duration>(std::chrono::duration<double>(seconds)));
}

TEST(ServerFigures, NothingReportedIsAbsent) {
  ServerFigures figures;
  const FiguresSnapshot s = figures.snapshot(at(1000));
  EXPECT_FALSE(s.map || s.match || s.tick_mean_seconds || s.tick_worst_seconds || s.seconds_since_tick ||
               s.network || s.bytes_in_per_second || s.bytes_out_per_second);
  // The version and the draining flag are written even when nothing was reported; the rest must be
  // left out entirely, since a 0 would read as a measured value.
  const std::string text = engine::metrics_text(s, "1.2.3");
  EXPECT_NE(text.find("ironcog_info{version=\"1.2.3\"} 1\n"), std::string::npos);
  EXPECT_NE(text.find("ironcog_draining 0\n"), std::string::npos);
  for (const char* absent : {"ironcog_players", "ironcog_bots", "ironcog_map_info", "ironcog_match_time_left",
                             "ironcog_tick_", "_bytes", "ironcog_refused_calls"})
    EXPECT_EQ(text.find(absent), std::string::npos) << absent;
}

TEST(ServerFigures, TickTimesAreTheMeanAndWorstOfTheLastMinute) {
  ServerFigures figures;
  // The window counts whole seconds: at 1059.95 it still covers second 1000, at 1060.5 it starts
  // at second 1001.
  figures.record_tick(0.050, at(1000.5));  // a slow tick, to age out
  figures.record_tick(0.002, at(1030.1));
  figures.record_tick(0.004, at(1030.2));
  figures.record_tick(0.006, at(1059.9));
  FiguresSnapshot s = figures.snapshot(at(1059.95));
  EXPECT_DOUBLE_EQ(*s.tick_mean_seconds, (0.050 + 0.002 + 0.004 + 0.006) / 4);
  EXPECT_DOUBLE_EQ(*s.tick_worst_seconds, 0.050);
  EXPECT_NEAR(*s.seconds_since_tick, 0.05, 1e-6);

  s = figures.snapshot(at(1060.5));  // the second of the slow tick is a minute old
  // What is left is (0.002 + 0.004 + 0.006) / 3 = 0.004, and the worst has to fall back from 0.050
  // to 0.006.
  EXPECT_DOUBLE_EQ(*s.tick_mean_seconds, 0.004);
  EXPECT_DOUBLE_EQ(*s.tick_worst_seconds, 0.006);

  figures.record_tick(0.001, at(1090.0));  // reuses the slot of second 1030
  s = figures.snapshot(at(1090.0));
  // Had the old contents of the reused slot stayed, 0.002 and 0.004 would still count and the mean
  // would be 0.00325 instead of 0.0035.
  EXPECT_DOUBLE_EQ(*s.tick_mean_seconds, (0.006 + 0.001) / 2);

  s = figures.snapshot(at(1200.0));  // a silent minute: no tick figures, but the silence shows
  EXPECT_FALSE(s.tick_mean_seconds);
  EXPECT_NEAR(*s.seconds_since_tick, 110.0, 1e-6);

  // Durations that are not a number or negative must be dropped. No other tick lies within this
  // minute, so counting either one would make a mean appear.
  figures.record_tick(std::numeric_limits<double>::quiet_NaN(), at(1200));
  figures.record_tick(-1, at(1200));
  EXPECT_FALSE(figures.snapshot(at(1200)).tick_mean_seconds);
}

TEST(ServerFigures, TrafficRatesFollowTheTotalsOverTheLastTenSeconds) {
  ServerFigures figures;
  // The report holds running totals in the order bytes in, bytes out, refused calls; a rate needs
  // two reports some time apart.
  figures.report_network({1000, 500, 0}, at(100.0));
  FiguresSnapshot s = figures.snapshot(at(100.0));
  ASSERT_TRUE(s.network);
  EXPECT_FALSE(s.bytes_in_per_second);  // no second has passed yet
  // 1000 bytes in and 200 out a second, reported every 50 ms for 20 s.
  for (int i = 1; i <= 400; ++i)
    figures.report_network({1000 + 50u * i, 500 + 10u * i, static_cast<std::uint64_t>(i / 100)}, at(100.0 + 0.05 * i));
  s = figures.snapshot(at(120.0));
  EXPECT_NEAR(*s.bytes_in_per_second, 1000, 1e-6);
  EXPECT_NEAR(*s.bytes_out_per_second, 200, 1e-6);
  // The last report, i = 400, gives 1000 + 50 * 400 = 21000 bytes in and 400 / 100 = 4 refused
  // calls.
  EXPECT_EQ(s.network->bytes_in_total, 21000u);
  EXPECT_EQ(s.network->refused_calls_total, 4u);

  // The traffic stops: after ten quiet seconds the rate reads zero.
  for (int i = 1; i <= 12; ++i) figures.report_network({21000, 4500, 4}, at(120.0 + i));
  // The last change was at 120 and the window at 132 reaches back to 122, so the totals differ by
  // 0. The rate is present and zero, not absent.
  EXPECT_NEAR(*figures.snapshot(at(132)).bytes_in_per_second, 0, 1e-6);

  // Totals that start over (a restarted host) restart the rate instead of going negative.
  figures.report_network({10, 10, 0}, at(140.0));
  // The total fell from 21000 to 10, so the earlier reports no longer serve as a base and the rate
  // is absent until a second report follows.
  EXPECT_FALSE(figures.snapshot(at(140.0)).bytes_in_per_second);
  figures.report_network({2010, 10, 0}, at(142.0));
  // Measured from the new base alone: (2010 - 10) bytes over 2 s.
  EXPECT_NEAR(*figures.snapshot(at(142.0)).bytes_in_per_second, 1000, 1e-6);
}

TEST(MetricsText, EveryReportedFigureAppearsInTheTextFormat) {
  ServerFigures figures;
  figures.report_map("7-Snowy");
  figures.report_match({12, 6, 95.5});
  figures.record_tick(0.004, at(10.0));
  // This earlier report is the base for the rates: one second later the totals have grown by 1000
  // in and 2000 out.
  figures.report_network({100, 200, 3}, at(9.0));
  figures.report_network({1100, 2200, 3}, at(10.0));
  const std::string text = engine::metrics_text(figures.snapshot(at(10.0)), "0.1.0");
  for (const char* line : {"ironcog_map_info{map=\"7-Snowy\"} 1\n", "ironcog_players 12\n", "ironcog_bots 6\n",
                           "ironcog_match_time_left_seconds 95.5\n", "ironcog_tick_mean_seconds 0.004\n",
                           "ironcog_tick_worst_seconds 0.004\n", "ironcog_received_bytes_total 1100\n",
                           "ironcog_sent_bytes_total 2200\n", "ironcog_refused_calls_total 3\n",
                           "ironcog_received_bytes_per_second 1000\n", "ironcog_sent_bytes_per_second 2000\n",
                           "# TYPE ironcog_refused_calls_total counter\n", "# TYPE ironcog_players gauge\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // A sample comes after its HELP and TYPE lines.
  EXPECT_LT(text.find("# HELP ironcog_players "), text.find("# TYPE ironcog_players gauge"));
  // The 12 in the search text keeps it from matching the HELP and TYPE lines, which hold the same
  // name.
  EXPECT_LT(text.find("# TYPE ironcog_players gauge"), text.find("ironcog_players 12"));

  // A match without a time limit has infinite time left, which the text format spells +Inf.
  figures.report_match({0, 0, std::numeric_limits<double>::infinity()});
  figures.report_map("a \"quoted\\\" name\nwith a new line");
  const std::string odd = engine::metrics_text(figures.snapshot(at(10.0)), "0.1.0");
  EXPECT_NE(odd.find("ironcog_match_time_left_seconds +Inf\n"), std::string::npos);
  // In a label value a quote, a backslash and a new line are each escaped, so the backslash and
  // quote after "quoted" come out as three backslashes and a quote. A raw new line would cut the
  // sample in two.
  EXPECT_NE(odd.find("ironcog_map_info{map=\"a \\\"quoted\\\\\\\" name\\nwith a new line\"} 1\n"), std::string::npos);

  figures.clear_match();
  // Searching for the bare name shows that the HELP and TYPE lines go along with the sample.
  EXPECT_EQ(engine::metrics_text(figures.snapshot(at(10.0)), "0.1.0").find("ironcog_players"), std::string::npos);
}

TEST(HealthVerdict, AliveWhileTheLoopTicksDrainingToo) {
  struct Case {
    std::optional<double> since_tick;
    bool draining;
    int status;
    const char* body;
  };
  // The limit passed below is 10 seconds, so 9.9 is still ok and 10.5 is stalled. No tick at all
  // reads as starting, and draining keeps the status at 200.
  for (const Case& c : {Case{std::nullopt, false, 503, "starting\n"}, Case{0.02, false, 200, "ok\n"},
                        Case{9.9, false, 200, "ok\n"}, Case{10.5, false, 503, "stalled\n"},
                        Case{0.02, true, 200, "draining\n"}}) {
    FiguresSnapshot s;
    s.seconds_since_tick = c.since_tick;
    s.draining = c.draining;
    const engine::HealthVerdict v = engine::health_verdict(s, 10);
    EXPECT_EQ(v.status, c.status) << c.body;
    EXPECT_EQ(v.body, c.body);
  }
}

TEST(HealthVerdict, ReadyOnlyWhileHostingAndNotDraining) {
  struct Case {
    std::optional<double> since_tick;
    bool hosting, draining;
    int status;
    const char* body;
  };
  // Hosting alone is not enough: the starting, stalled and draining cases all have it set and
  // still give 503. Draining, which counts as alive above, is not ready here.
  for (const Case& c : {Case{std::nullopt, true, false, 503, "starting\n"}, Case{0.02, false, false, 503, "not hosting\n"},
                        Case{0.02, true, false, 200, "ready\n"}, Case{10.5, true, false, 503, "stalled\n"},
                        Case{0.02, true, true, 503, "draining\n"}}) {
    FiguresSnapshot s;
    s.seconds_since_tick = c.since_tick;
    s.hosting = c.hosting;
    s.draining = c.draining;
    const engine::HealthVerdict v = engine::readiness_verdict(s, 10);
    EXPECT_EQ(v.status, c.status) << c.body;
    EXPECT_EQ(v.body, c.body);
  }
}

}  // namespace
