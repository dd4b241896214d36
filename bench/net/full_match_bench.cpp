// A full match's cost to a dedicated server, beside an idle one: two `ironcog --server`
// processes on loopback, one hosting the largest map (9-Forest) full, for 25 (its own place and
// 24 headless players of this program, driving and firing; a match that full has no room for
// bots, which only fill a match up to the bot count), the other hosting the same map with
// nobody. Over 20 s of play the figures are each server's share of one core and its
// resident memory (read from /proc), and the bytes each player receives and sends a second.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/net/network_manager.h"
#include "engine/os/udp.h"
#include "engine/prefs/preference_store.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int free_udp_port() {
  engine::os::UdpListener probe;
  return probe.start(0) ? probe.port() : 0;
}

// A dedicated server process, ended by its id.
class ServerProcess {
 public:
  ServerProcess(const std::filesystem::path& dir, const std::string& name, int port, int bots) {
    const std::string profile = (dir / name).string(), out = (dir / (name + ".out")).string();
    std::vector<std::string> args = {IRONCOG_BINARY, "--server", "--headless", "--profile", profile,
                                     "--map", "forest", "--max-players", "25", "--bots", std::to_string(bots),
                                     "--port", std::to_string(port), "--advertise",
                                     "127.0.0.1:" + std::to_string(free_udp_port())};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, IRONCOG_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    out_ = out;
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool hosting() const {
    std::ifstream in(out_);
    std::string line;
    while (std::getline(in, line))
      if (line == "Map: 9-Forest") return true;
    return false;
  }
  // User and system time so far, in seconds.
  double cpu_seconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  double resident_mb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    std::string key;
    while (in >> key) {
      if (key == "VmRSS:") {
        double kb = 0;
        in >> kb;
        return kb / 1024;
      }
      in.ignore(1 << 12, '\n');
    }
    return 0;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  std::string out_;
};

// A headless player of this process: the game's engine in the lobby, joining by address.
std::unique_ptr<engine::Engine> player(const std::filesystem::path& dir, int n, int port) {
  app::Options o;
  o.headless = true;
  o.profile = (dir / ("player" + std::to_string(n))).string();
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  eng->prefs().set_string("Username", std::string("Bench") + char('A' + n));  // names are letters
  eng->scenes().load_now(3);
  auto* m = engine::net::NetworkManager::find(*eng);
  if (m) {
    m->network_address = "127.0.0.1";
    m->network_port = port;
    m->start_client();
  }
  return eng;
}

void BM_TwentyFiveParticipantsOnTheLargestMap(benchmark::State& state) {
  engine::log_set_stderr(false);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ironcog-bench-full-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  constexpr int kPlayers = 24, kBots = 15;  // the most bots 25 players allow: none once it is full
  const int match_port = free_udp_port(), idle_port = free_udp_port();
  ServerProcess match(dir, "match", match_port, kBots), idle(dir, "idle", idle_port, 0);
  for (auto _ : state) {
    const auto start = Clock::now();
    while (!(match.hosting() && idle.hosting()) && Clock::now() - start < std::chrono::seconds(60))
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!match.hosting() || !idle.hosting()) {
      state.SkipWithError("the servers did not host 9-Forest");
      break;
    }
    std::vector<std::unique_ptr<engine::Engine>> players;
    for (int n = 0; n < kPlayers; ++n) players.push_back(player(dir, n, match_port));
    auto frame_all = [&] {
      for (auto& p : players) p->run_frame();
    };
    // Into the match (at most 30 s), then a few seconds for the bots to fill it.
    const auto joining = Clock::now();
    auto joined = [&] {
      for (auto& p : players)
        if (p->scene().name() != "9-Forest") return false;
      return true;
    };
    while (!joined() && Clock::now() - joining < std::chrono::seconds(30)) frame_all();
    const auto settle = Clock::now();
    while (Clock::now() - settle < std::chrono::seconds(5)) frame_all();

    // 20 s of play: every player drives in a circle and holds fire.
    for (auto& p : players) {
      auto* input = p->system<engine::Input>();
      if (!input) continue;
      input->set_axis_override("Vertical", 1);
      input->set_axis_override("Horizontal", 0.4f);
      input->set_axis_override("shoot", 1);
    }
    std::uint64_t received = 0, sent = 0;
    for (auto& p : players) {
      const auto t = engine::net::NetworkManager::find(*p)->traffic();
      received += t.bytes_received;
      sent += t.bytes_sent;
    }
    const double match_cpu = match.cpu_seconds(), idle_cpu = idle.cpu_seconds();
    const auto playing = Clock::now();
    while (Clock::now() - playing < std::chrono::seconds(20)) frame_all();
    const double seconds = std::chrono::duration<double>(Clock::now() - playing).count();
    std::uint64_t received_after = 0, sent_after = 0;
    int in_match = 0;
    for (auto& p : players) {
      auto* m = engine::net::NetworkManager::find(*p);
      const auto t = m->traffic();
      received_after += t.bytes_received;
      sent_after += t.bytes_sent;
      in_match += m->is_client_connected();
    }
    state.counters["server_cpu_percent_of_a_core"] = 100 * (match.cpu_seconds() - match_cpu) / seconds;
    state.counters["idle_server_cpu_percent_of_a_core"] = 100 * (idle.cpu_seconds() - idle_cpu) / seconds;
    state.counters["server_resident_mb"] = match.resident_mb();
    state.counters["idle_server_resident_mb"] = idle.resident_mb();
    state.counters["kb_per_second_to_each_player"] = double(received_after - received) / kPlayers / seconds / 1024;
    state.counters["kb_per_second_from_each_player"] = double(sent_after - sent) / kPlayers / seconds / 1024;
    state.counters["players_still_in"] = in_match;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_TwentyFiveParticipantsOnTheLargestMap)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
