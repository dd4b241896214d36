// The figures a dedicated server reports about itself, for the health and metrics endpoint.
// Each figure has one reporter (see docs/running-servers.md), which calls its `report_*` or
// `record_*` operation from the main thread; the endpoint reads snapshots from its own thread.
// A figure that nobody has reported yet is absent from the snapshot, never a made-up zero.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Engine;

using OpsClock = std::chrono::steady_clock;

// What the match reports: who plays and how long the match has left (infinity: no time limit).
struct MatchFigures {
  int players = 0;
  int bots = 0;
  double seconds_left = 0;
};

// What the networking layer reports: its running totals since the server started.
struct NetworkFigures {
  std::uint64_t bytes_in_total = 0;
  std::uint64_t bytes_out_total = 0;
  std::uint64_t refused_calls_total = 0;  // remote calls refused (unknown, not the caller's object, malformed)
};

// A consistent copy of every figure at one moment.
struct FiguresSnapshot {
  std::optional<std::string> map;
  std::optional<MatchFigures> match;
  std::optional<double> tick_mean_seconds;   // over the last minute
  std::optional<double> tick_worst_seconds;  // over the last minute
  std::optional<double> seconds_since_tick;  // since the main loop last finished a tick
  std::optional<NetworkFigures> network;
  std::optional<double> bytes_in_per_second;   // over the last 10 seconds
  std::optional<double> bytes_out_per_second;  // over the last 10 seconds
  bool draining = false;
  bool hosting = false;  // it runs a map that players may join
};

class ServerFigures {
 public:
  // The figures of the server `engine` runs (its own: two servers in one process, as in
  // tests, report apart).
  static ServerFigures& of(Engine& engine);

  // The scene the server runs (the lobby until a match is hosted, then the map).
  void report_map(std::string map);
  // The match controller, whenever its numbers change (at least at each status update);
  // `clear_match` when the match ends.
  void report_match(const MatchFigures& match);
  void clear_match();
  // The main loop, after each tick, with the tick's own time (without the sleep after it).
  void record_tick(double seconds, OpsClock::time_point now = OpsClock::now());
  // The networking layer, after it has serviced its connections.
  void report_network(const NetworkFigures& network, OpsClock::time_point now = OpsClock::now());
  // The server stops taking part and ends at its next safe point.
  void set_draining(bool draining);
  // The loop, at each scene change: whether the scene is a map that players may join.
  void set_hosting(bool hosting);

  FiguresSnapshot snapshot(OpsClock::time_point now = OpsClock::now()) const;
  // Forgets every figure (tests, and a server that starts over in one process).
  void reset();

 private:
  static constexpr int kTickWindowSeconds = 60;
  static constexpr int kRateWindowSeconds = 10;
  struct TickSecond {
    std::int64_t second = -1;  // whole seconds of OpsClock; -1: unused
    double sum = 0;
    double worst = 0;
    std::uint64_t count = 0;
  };
  struct TrafficSample {
    OpsClock::time_point when;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
  };

  mutable std::mutex mutex_;
  std::optional<std::string> map_;
  std::optional<MatchFigures> match_;
  std::array<TickSecond, kTickWindowSeconds> ticks_{};
  std::optional<OpsClock::time_point> last_tick_;
  std::optional<NetworkFigures> network_;
  std::vector<TrafficSample> traffic_;  // about one sample a second, the last kRateWindowSeconds + 1
  bool draining_ = false;
  bool hosting_ = false;
};

}  // namespace engine
