// Three game processes on loopback: a host and two clients started through the console;
// the clients are then killed with SIGKILL and the host must see both gone. The transport ends
// a connection silent for 4 s; the host's script allows 8 s from before the kill, for a machine
// loaded with other suites.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/os/udp.h"
#include "support/engine_fixture.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// A game process running a console script, headless on the real clock, on its own profile.
class GameProcess {
 public:
  GameProcess(const testing_support::TempDir& dir, const std::string& name, const std::string& script) {
    const auto script_file = dir.write(name + ".txt", script);
    out_ = (dir.path() / (name + ".out")).string();
    const std::string profile = (dir.path() / (name + "-profile")).string();
    std::vector<std::string> args = {IRONCOG_BINARY, "--headless", "--real-time", "--profile", profile,
                                     "--exec", script_file.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out_ + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, IRONCOG_BINARY, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~GameProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  std::string output() const {
    std::ifstream in(out_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool wait_for_output(const std::string& text, std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (output().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  void kill_hard() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    exited_ = true;
  }
  // The exit code, or -1 if it did not end in time.
  int wait_exit(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string out_;
};

// A port no one uses right now, chosen by this test.
int free_port() {
  engine::os::UdpListener probe;
  probe.start(0);
  return probe.port();
}

TEST(GameProcessesTest, KilledClientsLeaveTheHost) {
  testing_support::use_loopback_only();
  testing_support::TempDir dir;
  const std::string port = std::to_string(free_port());
  GameProcess host(dir, "host",
                   "host " + port + "\n"
                   "wait-until NetworkManager NetworkManager.connections == 3 30\n"
                   "echo all joined\n"
                   "wait-until NetworkManager NetworkManager.connections == 1 8\n"
                   "net\n");
  ASSERT_TRUE(host.started());
  ASSERT_TRUE(host.wait_for_output("", 1s));
  const std::string client_script = "connect 127.0.0.1:" + port + "\n"
                                    "wait-until NetworkManager NetworkManager.connected == true 30\n"
                                    "echo connected\n"
                                    "run 60\n";
  GameProcess a(dir, "a", client_script), b(dir, "b", client_script);
  ASSERT_TRUE(a.started() && b.started());
  ASSERT_TRUE(host.wait_for_output("all joined", 40s)) << host.output();
  ASSERT_TRUE(a.wait_for_output("connected", 5s));
  ASSERT_TRUE(b.wait_for_output("connected", 5s));

  a.kill_hard();
  b.kill_hard();
  EXPECT_EQ(host.wait_exit(15s), 0) << host.output();
  EXPECT_NE(host.output().find("role host"), std::string::npos) << host.output();
  EXPECT_NE(host.output().find("connections 1"), std::string::npos) << host.output();
}

}  // namespace
