/*
 * Spawns the game's binary with its output sent to files, then learns how each run is going by
 * reading those files back, by parsing `/proc`, or by asking the server's HTTP metrics endpoint.
 * No pipe is held to a child, so each query opens its source afresh. The one state shared between
 * processes started here is `live_children`, a table of pids filled after a spawn, cleared after a
 * reap and walked by the signal handler. Players are driven either by a script file handed to a
 * new process or by direct calls on an engine in this one.
 */
#include "support/game_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/net/network_manager.h"
#include "engine/os/udp.h"
#include "engine/prefs/preference_store.h"

extern char** environ;

namespace bench {

namespace {

// A file that is missing or can't be opened gives an empty string, which callers treat as "nothing
// to read yet" or "process gone".
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The value of a sample line "name value" in the metrics text.
std::optional<double> metric_value(const std::string& text, const std::string& name) {
  // The space added to the name makes the match exact: "ironcog_bots 4" gives 4, while a longer
  // name with the same start, or one followed by labels in braces, is passed over.
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + " ", 0) == 0) return std::strtod(line.c_str() + name.size() + 1, nullptr);
  return std::nullopt;
}

// The children alive now, so that a benchmark stopped by a signal (Ctrl-C, a time limit's
// SIGTERM) ends them by their ids too instead of leaving servers running.
constexpr std::size_t kMostChildren = 256;
// A slot holding 0 is free. The slots are atomic because the signal handler may read them at any
// moment.
std::atomic<pid_t> live_children[kMostChildren];

// Restoring the default action before raising the signal again makes the benchmark end with that
// signal as its status, as its caller expects.
void end_children_and_stop(int signal) {
  for (auto& child : live_children)
    if (const pid_t pid = child.load(); pid > 0) ::kill(pid, SIGKILL);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// The handlers go in with the first child, so a program that starts none keeps the default signal
// handling.
void remember_child(pid_t pid) {
  static std::once_flag handlers;
  std::call_once(handlers, [] {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, end_children_and_stop);
  });
  for (auto& child : live_children) {
    // Set again for each slot, because a failed exchange overwrites it with the pid found there.
    pid_t free = 0;
    if (child.compare_exchange_strong(free, pid)) return;
  }
}

void forget_child(pid_t pid) {
  for (auto& child : live_children) {
    // Reset on each pass for the same reason: a failed exchange would leave another child's pid
    // here, and the next slot would be compared with that.
    pid_t expected = pid;
    if (child.compare_exchange_strong(expected, 0)) return;
  }
}

}  // namespace

// The probe lives only for this call, so the port is not reserved for the caller. The result is 0
// when the probe can't start.
int free_udp_port() {
  engine::os::UdpListener probe;
  return probe.start(0) ? probe.port() : 0;
}

std::optional<ProcessSample> sample_process(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = read_file(proc + "/stat");
  // The command's name stands in parentheses and may itself hold spaces or a ")", so counting
  // fields is only reliable after the last one.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  ProcessSample s;
  // Fields after the command's name, from the state (field 3): utime is 14, stime 15.
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // `close + 2` skipped the parenthesis and the space, so the first word read is field 3.
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // With 100 ticks a second, a utime of 250 and a stime of 50 make 3.0 s. This value stands only
  // if the clock below can't be read.
  s.cpu_seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  // The process's CPU clock counts in nanoseconds (the ticks above in hundredths of a second,
  // too coarse for an idle server's share over 30 s); exited threads stay counted in both.
  clockid_t cpu_clock;
  if (timespec t{}; clock_getcpuclockid(pid, &cpu_clock) == 0 && clock_gettime(cpu_clock, &t) == 0)
    s.cpu_seconds = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  std::istringstream status(read_file(proc + "/status"));
  // Each turn reads a line's key, and its number if wanted, then drops the rest of the line, so
  // the next word read is a key again.
  for (std::string key; status >> key; status.ignore(1 << 12, '\n')) {
    if (key == "VmRSS:") status >> s.resident_kb;
    if (key == "Threads:") status >> s.threads;
  }
  std::error_code ec;
  // The error-code forms don't throw when the process ends or its folder can't be read; the count
  // then stays at what was reached.
  for (auto it = std::filesystem::directory_iterator(proc + "/fd", ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++s.descriptors;
  return s;
}

// ---- GameProcess -------------------------------------------------------------------------

GameProcess::GameProcess(const std::string& binary, const std::vector<std::string>& args,
                         const std::filesystem::path& output)
    : out_(output.string() + ".out"), err_(output.string() + ".out.err") {
  // `argv` points into these strings, so the vector must be complete before the pointers are taken
  // and stay unchanged until the spawn.
  std::vector<std::string> words = args;
  words.insert(words.begin(), binary);
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Truncating matters when an output name is used again: `output_lines` would otherwise count
  // lines of an earlier run.
  posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // After a failed spawn the pid is not defined, so it is set to -1, which `running`, `kill` and
  // `sample` all test for.
  if (posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ > 0) remember_child(pid_);
}

bool GameProcess::running() {
  if (pid_ <= 0 || ended_) return false;
  // With WNOHANG the call returns 0 while the child runs and its pid once it has ended. That reaps
  // it, after which the system may give the id to another process, so it must leave the table.
  if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
    ended_ = true;
    forget_child(pid_);
  }
  return !ended_;
}

// Safe to repeat, as the destructor does after an explicit call. SIGKILL can't be caught, so the
// blocking wait that follows does end.
void GameProcess::kill() {
  if (pid_ <= 0 || ended_) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  ended_ = true;
  forget_child(pid_);
}

std::vector<std::string> GameProcess::output_lines(const std::string& prefix) const {
  std::ifstream in(out_);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

// ---- DedicatedServer ---------------------------------------------------------------------

namespace {

std::vector<std::string> server_args(const std::filesystem::path& dir, const std::string& name, int port,
                                     const ServerSettings& s) {
  // The metrics port is 0 so that the server picks one; `match_count` finds it in the error
  // output.
  std::vector<std::string> args = {"--server", "--headless", "--profile", (dir / name).string(),
                                   "--map", s.map, "--max-players", std::to_string(s.max_players),
                                   "--bots", std::to_string(s.bots), "--port", std::to_string(port),
                                   "--advertise", "127.0.0.1:" + std::to_string(free_udp_port()),
                                   "--metrics-port", "0"};
  if (s.match_minutes) args.insert(args.end(), {"--match-length", std::to_string(*s.match_minutes)});
  return args;
}

}  // namespace

// `port_` is declared before `process_` in the class and so is set first; the arguments built for
// the process depend on that order.
DedicatedServer::DedicatedServer(const std::string& binary, const std::filesystem::path& dir, const std::string& name,
                                 const ServerSettings& settings)
    : port_(free_udp_port()), process_(binary, server_args(dir, name, port_, settings), dir / name) {}

bool DedicatedServer::wait_until_hosting(const std::string& scene, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until && process_.running()) {
    // The whole output is searched, so a scene hosted earlier counts even if the server has since
    // moved on.
    for (const auto& line : process_.output_lines("Map: "))
      if (line == "Map: " + scene) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The lobby is not counted: Lobby, forest, Lobby, forest gives 2.
int DedicatedServer::maps_hosted() const {
  int maps = 0;
  for (const auto& line : process_.output_lines("Map: ")) maps += line != "Map: Lobby";
  return maps;
}

int DedicatedServer::joins() const { return int(process_.output_lines("Joined: ").size()); }
int DedicatedServer::leaves() const { return int(process_.output_lines("Left: ").size()); }

std::optional<MatchCount> DedicatedServer::match_count() {
  // The port is looked up once and kept; until the server has written the line, the answer is
  // nothing and the next call looks again.
  if (!metrics_port_) {
    // "Health and metrics on http://127.0.0.1:PORT (...)": the port the server was given.
    const std::string text = read_file(process_.err_path()), marker = "Health and metrics on http://127.0.0.1:";
    const auto at = text.find(marker);
    if (at == std::string::npos) return std::nullopt;
    metrics_port_ = std::atoi(text.c_str() + at + marker.size());
  }
  httplib::Client client("127.0.0.1", *metrics_port_);
  client.set_connection_timeout(2);
  client.set_read_timeout(2);
  const auto reply = client.Get("/metrics");
  if (!reply || reply->status != 200) return std::nullopt;
  const auto players = metric_value(reply->body, "ironcog_players"), bots = metric_value(reply->body, "ironcog_bots");
  if (!players || !bots) return std::nullopt;
  return MatchCount{int(*players), int(*bots)};
}

std::string DedicatedServer::error_tail(int lines) const {
  std::ifstream in(process_.err_path());
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Loopback only: ", 0) != 0) all.push_back(line);
  std::string tail;
  // Loopback notices are dropped before counting, so they don't use up the tail. With 20 lines
  // kept and 12 wanted it starts at index 8; with fewer than 12 it starts at 0, as the unsigned
  // subtraction would wrap.
  for (std::size_t i = all.size() > std::size_t(lines) ? all.size() - std::size_t(lines) : 0; i < all.size(); ++i)
    tail += all[i] + "\n";
  return tail;
}

// ---- players -----------------------------------------------------------------------------

std::unique_ptr<GameProcess> start_player_process(const std::string& binary, const std::filesystem::path& dir,
                                                  const std::string& slot, const std::string& name, int port,
                                                  int stay_seconds) {
  const std::filesystem::path script = dir / (slot + ".txt");
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the process that reads it starts.
  std::ofstream(script) << "pref set Username string " << name << "\n"
                        << "scene 3\n"
                        << "set HUBControl HubControl.GamePort " << port << "\n"
                        << "call HUBControl HubControl.StartClient 127.0.0.1\n"
                        << "axis Vertical 1\naxis Horizontal 0.3\naxis shoot 1\n"
                        << "run " << stay_seconds << "\n"
                        << "quit\n";
  return std::make_unique<GameProcess>(
      binary,
      std::vector<std::string>{"--headless", "--real-time", "--profile", (dir / slot).string(), "--exec",
                               script.string()},
      dir / slot);
}

std::unique_ptr<engine::Engine> join_in_process(const std::filesystem::path& dir, const std::string& name, int port) {
  app::Options o;
  o.headless = true;
  o.profile = (dir / name).string();
  auto eng = app::make_engine(o);
  eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
  eng->prefs().set_string("Username", name);
  eng->scenes().load_now(3);
  // The name is set before this, so it is in place when the client starts. Without a manager in
  // the scene the engine is still returned, but not joined.
  if (auto* m = engine::net::NetworkManager::find(*eng)) {
    m->network_address = "127.0.0.1";
    m->network_port = port;
    m->start_client();
  }
  return eng;
}

void drive_and_fire(engine::Engine& player) {
  auto* input = player.system<engine::Input>();
  if (!input) return;
  input->set_axis_override("Vertical", 1);
  input->set_axis_override("Horizontal", 0.4f);
  input->set_axis_override("shoot", 1);
}

// Writes `n` in base 26 with A as zero, last letter first: 28 leaves 2, "C", then 1, "B", giving
// "BC". The loop body runs at least once, so 0 gives "A". `n` must not be negative.
std::string letters_for(int n) {
  std::string name;
  do {
    name.insert(name.begin(), char('A' + n % 26));
    n /= 26;
  } while (n > 0);
  return name;
}

}  // namespace bench
