// Our TURN client against a real relay: Debian's coturn, started here on loopback with
// time-limited credentials from a shared secret (its config file, never its command line),
// with loopback peers allowed, bounded in time and ended by its id.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/net/turn_client.h"
#include "engine/os/udp_socket.h"
#include "support/engine_fixture.h"

extern char** environ;

namespace engine::net {
namespace {

using Clock = std::chrono::steady_clock;
double seconds() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// coturn on loopback at a free port, for one test.
class Relay {
 public:
  // `more_config`: further lines of coturn's configuration.
  explicit Relay(const std::string& secret, const std::string& more_config = "") {
    dir_ = std::filesystem::temp_directory_path() / ("ironcog_turn_" + std::to_string(getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(dir_);
    os::UdpSocket probe;  // a free port, let go just before coturn takes it
    probe.open({os::Ipv4Address::loopback(), 0});
    port_ = probe.local().port;
    probe.close();
    std::ofstream conf(dir_ / "turnserver.conf");
    conf << "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" << port_ << "\n"
         << "min-port=49152\nmax-port=65535\nuse-auth-secret\nstatic-auth-secret=" << secret << "\n"
         << "realm=ironcog\nallow-loopback-peers\nno-cli\nno-tls\nno-dtls\nno-tcp-relay\nfingerprint\n"
         << "userdb=" << (dir_ / "turndb").string() << "\npidfile=" << (dir_ / "turn.pid").string() << "\n"
         << "log-file=" << (dir_ / "turn.log").string() << "\nsimple-log\n"
         << more_config;
    conf.close();
    const std::string config = (dir_ / "turnserver.conf").string();
    std::vector<std::string> words{"/usr/bin/turnserver", "-c", config};
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    // Its own chatter (IPv6 and SCTP sockets it cannot open here) goes to a file of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir_ / "turn.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Relay() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  os::Endpoint endpoint() const { return {os::Ipv4Address::loopback(), port_}; }
  std::string log() const {
    std::ifstream in(dir_ / "turn.log");
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Services the client until `done` holds, at most `limit` seconds.
template <class Done>
bool run_until(TurnClient& client, Done done, double limit = 10) {
  const double end = seconds() + limit;
  while (seconds() < end) {
    client.service(seconds());
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// A peer the client lets in reaches it through the relayed address, and hears back: first by
// a Send indication, then over the bound channel.
void exchange_with_a_peer(TurnClient& client) {
  os::UdpSocket peer;
  ASSERT_TRUE(peer.open({os::Ipv4Address::loopback(), 0}));
  client.permit(os::Ipv4Address::loopback(), seconds());
  const std::vector<std::uint8_t> hello{'h', 'e', 'l', 'l', 'o'};
  std::optional<os::ReceivedDatagram> got;
  ASSERT_TRUE(run_until(client, [&] {
    peer.send_to(*client.relayed(), hello);  // until the permission is in place
    got = client.receive();
    return got.has_value();
  }));
  EXPECT_EQ(got->sender, peer.local());
  EXPECT_EQ(got->data, hello);
  for (int i = 0; i < 2; ++i) {
    const std::vector<std::uint8_t> answer{'a', std::uint8_t('0' + i)};
    std::optional<os::ReceivedDatagram> back;
    ASSERT_TRUE(run_until(client, [&] {
      client.send_to(peer.local(), answer, seconds());
      back = peer.receive();
      return back.has_value();
    }));
    EXPECT_EQ(back->sender, *client.relayed());
    EXPECT_EQ(back->data, answer);
    run_until(client, [] { return false; }, 0.3);  // the channel binds
    while (peer.receive()) {
    }
  }
}

TEST(TurnClientTest, AllocatesThroughCoturnAndCarriesDatagramsBothWays) {
  testing_support::use_loopback_only();
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/turnserver")) << "coturn is missing: run scripts/install-deps.sh";
  Relay relay("a-secret-the-test-made");
  TurnClient client;
  const auto credentials = turn::shared_secret_credentials("a-secret-the-test-made", "host",
                                                           std::int64_t(std::time(nullptr)) + 600);
  // coturn takes a moment to listen: allocation retransmits until it answers.
  ASSERT_TRUE(client.start(relay.endpoint(), credentials, seconds()));
  ASSERT_TRUE(run_until(client, [&] { return client.state() != TurnClient::State::Allocating; }, 20)) << relay.log();
  ASSERT_EQ(client.state(), TurnClient::State::Allocated) << client.error() << "\n" << relay.log();
  ASSERT_TRUE(client.relayed());
  EXPECT_TRUE(client.relayed()->address.is_loopback());

  exchange_with_a_peer(client);
  client.close();
}

TEST(TurnClientTest, WrongCredentialsAreRefusedWithAClearError) {
  testing_support::use_loopback_only();
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/turnserver")) << "coturn is missing: run scripts/install-deps.sh";
  Relay relay("the-right-secret");
  TurnClient client;
  const auto wrong = turn::shared_secret_credentials("another-secret", "host", std::int64_t(std::time(nullptr)) + 600);
  ASSERT_TRUE(client.start(relay.endpoint(), wrong, seconds()));
  ASSERT_TRUE(run_until(client, [&] { return client.state() != TurnClient::State::Allocating; }, 20));
  EXPECT_EQ(client.state(), TurnClient::State::Failed);
  EXPECT_NE(client.error().find("401"), std::string::npos) << client.error();
}

// A match outlives its credentials (12 hours from the list service) and the relay's lifetime
// for an allocation: the client refreshes the allocation before half its lifetime is gone, signs
// again when the nonce goes stale, and the relay checks the credentials' time when the allocation
// is made, not at each refresh. Here in seconds: credentials that lapse after 2 s, allocations
// of 4 s, nonces of 3 s.
TEST(TurnClientTest, AnAllocationOutlivesItsCredentialsAndItsLifetime) {
  testing_support::use_loopback_only();
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/turnserver")) << "coturn is missing: run scripts/install-deps.sh";
  Relay relay("a-secret-the-test-made", "max-allocate-lifetime=4\nstale-nonce=3\nverbose\n");
  TurnClient client;
  const auto credentials = turn::shared_secret_credentials("a-secret-the-test-made", "host",
                                                           std::int64_t(std::time(nullptr)) + 2);
  ASSERT_TRUE(client.start(relay.endpoint(), credentials, seconds()));
  ASSERT_TRUE(run_until(client, [&] { return client.state() != TurnClient::State::Allocating; }, 20)) << relay.log();
  ASSERT_EQ(client.state(), TurnClient::State::Allocated) << client.error() << "\n" << relay.log();
  const auto relayed = client.relayed();
  // Two lifetimes on: the credentials have lapsed, the nonce went stale twice.
  EXPECT_FALSE(run_until(client, [&] { return client.state() != TurnClient::State::Allocated; }, 9))
      << client.error() << "\n" << relay.log();
  EXPECT_EQ(client.relayed(), relayed);
  const std::string log = relay.log();
  std::size_t refreshes = 0;
  for (std::size_t at = log.find("REFRESH processed, success"); at != std::string::npos;
       at = log.find("REFRESH processed, success", at + 1))
    ++refreshes;
  EXPECT_GE(refreshes, 3u) << log;
  EXPECT_NE(log.find("Stale nonce"), std::string::npos) << log;
  // A player who joins now is still let in, and the channel to it binds.
  exchange_with_a_peer(client);
  client.close();
}

}  // namespace
}  // namespace engine::net
