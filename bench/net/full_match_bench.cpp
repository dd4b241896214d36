// A full match's cost to a dedicated server, beside an idle one: in each case two
// `ironcog --server` processes on loopback, one hosting the largest map (9-Forest) for 25, the
// other hosting the same map with nobody, both measured over the same 20 s of play.
// - Players: the match full (24 headless players of this program, driving and firing); a match
//   that full has no room for bots, which only fill a match up to the bot count.
// - Bots: one player and the most bots 25 places allow (15), so that the server thinks,
//   plans paths and shoots for the bots; the bots are counted from the server's /metrics and
//   seen moving and firing from the player's side.
// The figures are each server's share of one core and its resident memory (read from /proc),
// and the bytes each player receives and sends a second.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/transform.h"
#include "engine/net/network_manager.h"
#include "support/game_processes.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("A full match on a dedicated server",
                    "A dedicated server and its players as separate processes on loopback, the whole match long: the server's CPU and memory, the traffic to and from each player, the players still in, bots seen moving and their shells. Two cases: 25 players, and 1 player with 15 bots.");


namespace {

using Clock = std::chrono::steady_clock;
using Players = std::vector<std::unique_ptr<engine::Engine>>;

constexpr double kPlaySeconds = 20;
constexpr int kMostBotsFor25 = 15;  // what --bots allows for 25 places

// Runs every player's frames, at most 60 a second each (as a player's game would), until
// `done` or `seconds` have passed; `each_round` runs after every round of frames.
template <class Done, class Each>
void play(Players& players, double seconds, Done done, Each each_round) {
  const auto start = Clock::now();
  auto next = start;
  while (Clock::now() - start < std::chrono::duration<double>(seconds) && !done()) {
    for (auto& p : players) p->run_frame();
    each_round();
    next += std::chrono::microseconds(16667);
    if (next > Clock::now()) std::this_thread::sleep_until(next);
    else next = Clock::now();
  }
}
void play(Players& players, double seconds) {
  play(players, seconds, [] { return false; }, [] {});
}

bool all_in(const Players& players, const std::string& scene) {
  for (auto& p : players)
    if (p->scene().name() != scene) return false;
  return true;
}

struct Traffic {
  std::uint64_t received = 0, sent = 0;
  std::uint64_t wire_received = 0, wire_sent = 0;  // with the transport's headers and acknowledgements
  int connected = 0;
};
Traffic traffic(const Players& players) {
  Traffic t;
  for (auto& p : players) {
    auto* m = engine::net::NetworkManager::find(*p);
    if (!m) continue;
    const auto s = m->traffic();
    t.received += s.bytes_received;
    t.sent += s.bytes_sent;
    t.wire_received += s.wire_bytes_received;
    t.wire_sent += s.wire_bytes_sent;
    t.connected += m->is_client_connected();
  }
  return t;
}

// What a player sees of the bots: how far each has moved and the shells they fired.
class BotWatch {
 public:
  void look(engine::Engine& player) {
    std::set<const engine::GameObject*> shells;
    for (engine::GameObject* o : player.scene().find_all_with_tag("enemy")) {
      auto [it, first] = start_.try_emplace(o->name(), o->transform().position());
      const float moved = (o->transform().position() - it->second).length();
      if (moved > 2) moved_.insert(o->name());
    }
    for (engine::GameObject* o : player.scene().find_all_with_tag("bullet")) {
      if (o->name().rfind("Bullet Bot_", 0) != 0) continue;
      shells.insert(o);
      shells_seen_ += !last_shells_.count(o);
    }
    last_shells_ = std::move(shells);
  }
  int bots_moved() const { return int(moved_.size()); }
  int shells_seen() const { return shells_seen_; }

 private:
  std::map<std::string, engine::Vec3> start_;
  std::set<std::string> moved_;
  std::set<const engine::GameObject*> last_shells_;
  int shells_seen_ = 0;
};

struct Case {
  const char* folder;
  int players;
  int bots;
  bool wait_for_bots;  // play until the bots have filled the match before measuring
};

void measure(benchmark::State& state, const Case& c) {
  engine::log_set_stderr(false);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (std::string(c.folder) + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  bench::DedicatedServer match(IRONCOG_BINARY, dir, "match", {.bots = c.bots});
  bench::DedicatedServer idle(IRONCOG_BINARY, dir, "idle", {.bots = 0});
  for (auto _ : state) {
    if (!match.wait_until_hosting("9-Forest", 60) || !idle.wait_until_hosting("9-Forest", 60)) {
      state.SkipWithError("the servers did not host 9-Forest");
      break;
    }
    Players players;
    for (int n = 0; n < c.players; ++n)
      players.push_back(bench::join_in_process(dir, "Bench" + bench::letters_for(n), match.port()));
    // Into the match (at most 30 s), then a few seconds to settle.
    play(players, 30, [&] { return all_in(players, "9-Forest"); }, [] {});
    play(players, 5);
    if (c.wait_for_bots) {
      // The server adds a bot every 10 s: the match is full of them after about 2.5 minutes.
      auto filled = [&] {
        const auto count = match.match_count();
        return count && count->bots >= c.bots;
      };
      auto checked = Clock::now();
      play(players, 240, [&] {
        if (Clock::now() - checked < std::chrono::seconds(2)) return false;
        checked = Clock::now();
        return filled();
      }, [] {});
    }
    for (auto& p : players) bench::drive_and_fire(*p);
    const auto before = traffic(players);
    const auto match_before = match.sample(), idle_before = idle.sample();
    BotWatch watch;
    const auto playing = Clock::now();
    play(players, kPlaySeconds, [] { return false; }, [&] { watch.look(*players.front()); });
    const double seconds = std::chrono::duration<double>(Clock::now() - playing).count();
    const auto after = traffic(players);
    const auto match_after = match.sample(), idle_after = idle.sample();
    const auto count = match.match_count();
    if (!match_before || !match_after || !idle_before || !idle_after) {
      state.SkipWithError("a server ended");
      break;
    }
    state.counters["server_cpu_percent_of_a_core"] = 100 * (match_after->cpu_seconds - match_before->cpu_seconds) / seconds;
    state.counters["idle_server_cpu_percent_of_a_core"] = 100 * (idle_after->cpu_seconds - idle_before->cpu_seconds) / seconds;
    state.counters["server_resident_mb"] = match_after->resident_kb / 1024;
    state.counters["idle_server_resident_mb"] = idle_after->resident_kb / 1024;
    state.counters["kb_per_second_to_each_player"] = double(after.received - before.received) / c.players / seconds / 1024;
    state.counters["kb_per_second_from_each_player"] = double(after.sent - before.sent) / c.players / seconds / 1024;
    state.counters["wire_kb_per_second_to_each_player"] =
        double(after.wire_received - before.wire_received) / c.players / seconds / 1024;
    state.counters["wire_kb_per_second_from_each_player"] = double(after.wire_sent - before.wire_sent) / c.players / seconds / 1024;
    state.counters["players_still_in"] = after.connected;
    state.counters["server_players"] = count ? count->players : -1;
    state.counters["server_bots"] = count ? count->bots : -1;
    state.counters["bots_seen_moving"] = watch.bots_moved();
    state.counters["bot_shells_seen"] = watch.shells_seen();
    if (c.wait_for_bots && (!count || count->bots < c.bots || watch.bots_moved() == 0 || watch.shells_seen() == 0))
      state.SkipWithError("the bots did not fill the match and play");
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void BM_TwentyFiveParticipantsOnTheLargestMap(benchmark::State& state) {
  // The most bots 25 places allow, none of them in once the players fill the match.
  measure(state, {.folder = "ironcog-bench-full", .players = 24, .bots = kMostBotsFor25, .wait_for_bots = false});
}
BENCHMARK(BM_TwentyFiveParticipantsOnTheLargestMap)->Iterations(1)->Unit(benchmark::kSecond);

void BM_BotsFillingTheLargestMap(benchmark::State& state) {
  measure(state, {.folder = "ironcog-bench-bots", .players = 1, .bots = kMostBotsFor25, .wait_for_bots = true});
}
BENCHMARK(BM_BotsFillingTheLargestMap)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
