// The game run as processes for the multiplayer benchmarks: dedicated servers and headless
// players of the game's binary on loopback, sampled from /proc and ended by their ids, and
// headless players inside the benchmark's own process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace bench {

// A UDP port free on loopback just now, for a server's game port or advertisement.
int free_udp_port();

// What /proc tells of a running process.
struct ProcessSample {
  double cpu_seconds = 0;  // user and system time so far (to the nanosecond where the system says)
  double resident_kb = 0;
  int descriptors = 0;
  int threads = 0;
};
std::optional<ProcessSample> sample_process(pid_t pid);

// A process with its standard output and error in `<output>.out` and `<output>.out.err`,
// ended (SIGKILL, by its id) and reaped by kill() or the destructor, or when the benchmark
// itself is stopped by SIGINT, SIGTERM or SIGHUP.
class GameProcess {
 public:
  GameProcess(const std::string& binary, const std::vector<std::string>& args, const std::filesystem::path& output);
  ~GameProcess() { kill(); }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // True until the process ends (an ended process is reaped here).
  bool running();
  void kill();
  std::optional<ProcessSample> sample() const { return pid_ > 0 ? sample_process(pid_) : std::nullopt; }
  const std::filesystem::path& out_path() const { return out_; }
  const std::filesystem::path& err_path() const { return err_; }
  // The lines of standard output that start with `prefix`.
  std::vector<std::string> output_lines(const std::string& prefix) const;

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  std::filesystem::path out_, err_;
};

// Players and bots in a server's match, from its /metrics.
struct MatchCount {
  int players = 0;
  int bots = 0;
  int participants() const { return players + bots; }
};

// The match a dedicated server hosts.
struct ServerSettings {
  std::string map = "forest";
  int max_players = 25;
  int bots = 0;
  std::optional<int> match_minutes;  // the server's default when not set
};

// A dedicated server (`ironcog --server`) on a free game port, its profile and output under
// `dir`/`name`, with its health and metrics endpoint on a port it picks.
class DedicatedServer {
 public:
  DedicatedServer(const std::string& binary, const std::filesystem::path& dir, const std::string& name,
                  const ServerSettings& settings);

  int port() const { return port_; }
  bool running() { return process_.running(); }
  std::optional<ProcessSample> sample() const { return process_.sample(); }
  // True once it hosts `scene` (its "Map: " line), waiting at most `seconds`.
  bool wait_until_hosting(const std::string& scene, double seconds);
  // The maps it has hosted so far, the first one included.
  int maps_hosted() const;
  // Connections that joined and left so far (its "Joined: " and "Left: " lines).
  int joins() const;
  int leaves() const;
  // Its match's players and bots now; nothing while its endpoint does not answer.
  std::optional<MatchCount> match_count();
  // The last lines of its error output, for a failure's message.
  std::string error_tail(int lines = 12) const;

 private:
  int port_;
  GameProcess process_;
  std::optional<int> metrics_port_;  // read from its output once it listens
};

// A headless player of the game's binary: it takes the name `name`, joins the server on
// `port` by address, drives in a circle holding fire for `stay_seconds` and quits.
std::unique_ptr<GameProcess> start_player_process(const std::string& binary, const std::filesystem::path& dir,
                                                  const std::string& slot, const std::string& name, int port,
                                                  int stay_seconds);

// A headless player in this process: the game's engine in the lobby, joining the server on
// `port` by address under the name `name`; run its frames to play.
std::unique_ptr<engine::Engine> join_in_process(const std::filesystem::path& dir, const std::string& name, int port);
// Every player drives in a circle and holds fire.
void drive_and_fire(engine::Engine& player);

// A name of letters only (as player names are) for the number `n`: A, B, ..., Z, BA, BB, ...
std::string letters_for(int n);

}  // namespace bench
