// The transports: the same conversation over ENet and WebSocket on loopback and over the in-memory network;
// a client killed without a word leaving the server; the lossy shim's seeded rule.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "engine/log/log.h"
#include "engine/net/enet_transport.h"
#include "engine/net/lossy_transport.h"
#include "engine/net/memory_transport.h"
#include "engine/net/websocket_transport.h"
#include "support/engine_fixture.h"

namespace {

using engine::net::Channel;
using engine::net::CloseReason;
using engine::net::PeerId;
using engine::net::Transport;
using engine::net::TransportEvent;
using engine::os::Ipv4Address;
using Kind = TransportEvent::Kind;
using namespace std::chrono_literals;

// Payloads are raw bytes on the wire; these two helpers let the tests send and compare them as
// plain strings.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

// Polls both ends, as two processes' frames would, keeping each end's events until a test
// asks for them; waits up to five seconds of wall time.
class Pump {
 public:
  Pump(Transport& a, Transport& b) : a_(a), b_(b) {}
  // Looks through the events already kept for `at`, oldest first, and polls only when none fits.
  // Both ends are polled in each round, whichever one is asked about, and events of other kinds
  // stay queued for later calls. `at` must be one of the two transports given to the constructor:
  // anything that is not `a_` is taken for `b_`.
  std::optional<TransportEvent> next(Transport& at, Kind kind) {
    auto& queue = &at == &a_ ? a_events_ : b_events_;
    const auto until = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (it->kind == kind) {
          // Moved out before the erase, which destroys the element and invalidates `it`.
          TransportEvent e = std::move(*it);
          queue.erase(it);
          return e;
        }
      }
      // Checked after the search, so events polled in the last round are still looked at before
      // giving up.
      if (std::chrono::steady_clock::now() > until) return std::nullopt;
      while (auto e = a_.poll()) a_events_.push_back(std::move(*e));
      while (auto e = b_.poll()) b_events_.push_back(std::move(*e));
      std::this_thread::sleep_for(1ms);
    }
  }

 private:
  // Held by reference: both transports must outlive the pump.
  Transport& a_;
  Transport& b_;
  std::deque<TransportEvent> a_events_, b_events_;
};

class TransportTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    testing_support::use_loopback_only();
    server_ = make();
    client_ = make();
  }
  std::unique_ptr<Transport> make() {
    const std::string kind = GetParam();
    if (kind == "memory") return memory_.make_transport();
    if (kind == "websocket") return std::make_unique<engine::net::WebSocketTransport>();
    return std::make_unique<engine::net::EnetTransport>();
  }
  engine::net::MemoryNetwork memory_;
  std::unique_ptr<Transport> server_, client_;
  engine::LogCapture log_;
};

TEST_P(TransportTest, ClientAndServerTalkOnBothChannelsAndPartWithAReason) {
  ASSERT_TRUE(server_->listen(0, 4));
  ASSERT_NE(server_->port(), 0);
  const auto to_server = client_->connect({Ipv4Address::loopback(), server_->port()}, 77);
  ASSERT_TRUE(to_server);

  Pump pump(*server_, *client_);
  const auto connected = pump.next(*server_, Kind::Connected);
  ASSERT_TRUE(connected);
  EXPECT_EQ(connected->code, 77u);  // the client's protocol version reaches the server
  const PeerId client_on_server = connected->peer;
  ASSERT_TRUE(pump.next(*client_, Kind::Connected));

  // Reliable messages arrive whole and in order, both ways.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(client_->send(*to_server, Channel::World, bytes("call " + std::to_string(i))));
  for (int i = 0; i < 50; ++i) {
    const auto e = pump.next(*server_, Kind::Received);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->peer, client_on_server);
    EXPECT_EQ(e->channel, Channel::World);
    EXPECT_EQ(text(e->data), "call " + std::to_string(i));
  }
  ASSERT_TRUE(server_->send(client_on_server, Channel::Snapshots, bytes("pose")));
  const auto pose = pump.next(*client_, Kind::Received);
  ASSERT_TRUE(pose);
  EXPECT_EQ(pose->channel, Channel::Snapshots);
  EXPECT_EQ(text(pose->data), "pose");
  EXPECT_GE(server_->stats().messages_received, 50u);

  server_->disconnect(client_on_server, CloseReason::ServerFull);
  const auto gone = pump.next(*client_, Kind::Disconnected);
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->code, static_cast<std::uint32_t>(CloseReason::ServerFull));
  EXPECT_FALSE(client_->send(*to_server, Channel::World, bytes("late")));
}

// The refusal is the empty result of connect itself, not a later Disconnected event. It rests on
// the loopback switch set in SetUp and must hold for both backends.
TEST_P(TransportTest, AConnectionOffTheMachineIsRefusedAtOnce) {
  // Port 0: the system refuses to send there too, so nothing could leave even without the switch.
  EXPECT_FALSE(client_->connect({*Ipv4Address::parse("192.168.0.2"), 0}, 1));
  EXPECT_TRUE(log_.has_error_containing("Loopback only: refused to send a connection to 192.168.0.2:0"));
}

TEST_P(TransportTest, NobodyListeningEndsTheAttemptAsLost) {
  // A port nobody listens on: bind one and close it again.
  std::uint16_t port = 0;
  {
    auto probe = make();
    ASSERT_TRUE(probe->listen(0, 1));
    port = probe->port();
  }
  ASSERT_TRUE(client_->connect({Ipv4Address::loopback(), port}, 1));
  const auto until = std::chrono::steady_clock::now() + 8s;
  std::optional<TransportEvent> outcome;
  while (!outcome && std::chrono::steady_clock::now() < until) {
    outcome = client_->poll();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(outcome);
  EXPECT_EQ(outcome->kind, Kind::Disconnected);
  EXPECT_EQ(outcome->code, static_cast<std::uint32_t>(CloseReason::Lost));
}

INSTANTIATE_TEST_SUITE_P(Backends, TransportTest, ::testing::Values("memory", "enet", "websocket"),
                         [](const auto& info) { return std::string(info.param); });

// A client process killed with SIGKILL says nothing; the server must see it gone within five
// seconds.
// Silence ends a connection: the server lets a killed client go once it has heard nothing for
// the silence time-out (checked with a generous margin on a busy machine).
TEST(EnetTransportTest, AKilledClientIsGoneFromTheServerAfterTheSilenceTimeOut) {
  testing_support::use_loopback_only();
  engine::net::EnetTransport server;
  ASSERT_TRUE(server.listen(0, 4));
  const std::uint16_t port = server.port();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    engine::net::EnetTransport client;
    client.connect({Ipv4Address::loopback(), port}, 1);
    for (int i = 0; i < 20000; ++i) {  // at most 20 s, should the parent fail to kill it
      while (client.poll()) {
      }
      std::this_thread::sleep_for(1ms);
    }
    ::_exit(0);
  }
  std::optional<TransportEvent> e;
  const auto connect_until = std::chrono::steady_clock::now() + 5s;
  while (!e && std::chrono::steady_clock::now() < connect_until) {
    e = server.poll();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(e && e->kind == Kind::Connected);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  const auto killed_at = std::chrono::steady_clock::now();
  std::optional<TransportEvent> gone;
  while (!gone && std::chrono::steady_clock::now() < killed_at + 8s) {
    if (auto ev = server.poll(); ev && ev->kind == Kind::Disconnected) gone = ev;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(gone) << "the killed client was still connected eight seconds later";
  const double taken = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed_at).count();
  EXPECT_GE(taken, engine::net::kSilenceTimeout - 0.3);  // not before the silence time-out
  EXPECT_LE(taken, engine::net::kSilenceTimeout + 2.5);
  EXPECT_EQ(gone->code, static_cast<std::uint32_t>(CloseReason::Lost));
}

// ---- the lossy shim -------------------------------------------------------------------------

struct LossyPair {
  // The shim's clock in seconds. Only `exchange` moves it, so these tests need no real waiting and
  // repeat exactly.
  double now = 0;
  // Must stay above `server`, whose initialiser already uses it.
  engine::net::MemoryNetwork network;
  std::unique_ptr<engine::net::MemoryTransport> server = network.make_transport();
  std::unique_ptr<engine::net::LossyTransport> client;
  PeerId to_server = 0, client_on_server = 0;

  // The clock lambda captures `this`, so a pair must not be copied or moved: the copy's shim would
  // go on reading the first pair's `now`.
  explicit LossyPair(engine::net::LossRule rule) {
    client = std::make_unique<engine::net::LossyTransport>(network.make_transport(), rule, [this] { return now; });
    server->listen(0, 2);
    to_server = *client->connect({Ipv4Address::loopback(), server->port()}, 1);
    // Read without waiting or checking: this relies on the in-memory network having the Connected
    // event ready as soon as connect returns.
    client_on_server = server->poll()->peer;
    // Left in the queue, it would be counted by `exchange` as a 401st arrival at the client.
    client->poll();  // its Connected event
  }
};

// Sends 400 numbered poses and 400 numbered calls each way at 50 a second and records what
// arrives, when.
struct Arrival {
  std::string text;
  // The pair's clock when the message was polled; the time it was sent is the last word of `text`.
  double at;
};
std::pair<std::vector<Arrival>, std::vector<Arrival>> exchange(LossyPair& p) {
  std::vector<Arrival> at_client, at_server;
  for (int i = 0; i < 400 || p.now < 9; ++i) {
    if (i < 400) {
      const std::string n = std::to_string(i);
      p.client->send(p.to_server, Channel::Snapshots, bytes("pose " + n + " " + std::to_string(p.now)));
      p.client->send(p.to_server, Channel::World, bytes("call " + n + " " + std::to_string(p.now)));
      p.server->send(p.client_on_server, Channel::World, bytes("state " + n + " " + std::to_string(p.now)));
    }
    p.now += 0.02;
    while (auto e = p.server->poll()) at_server.push_back({text(e->data), p.now});
    while (auto e = p.client->poll()) at_client.push_back({text(e->data), p.now});
  }
  return {at_client, at_server};
}

TEST(LossyTransportTest, TenPercentLossAndADelayKeepReliableMessagesWholeAndInOrder) {
  LossyPair p({.loss = 0.1, .delay_seconds = 0.1, .jitter_seconds = 0.0, .seed = 7});
  const auto [at_client, at_server] = exchange(p);

  int calls = 0, poses = 0, last_pose = -1;
  for (const Arrival& a : at_server) {
    int n = 0;
    double sent = 0;
    if (std::sscanf(a.text.c_str(), "call %d %lf", &n, &sent) == 2) {
      // `calls` is the number expected next, so gaps and repeats both fail: a second call 5 would
      // meet 6.
      EXPECT_EQ(n, calls++) << "reliable messages arrive once each, in order";
      EXPECT_GE(a.at - sent, 0.1 - 1e-9);
    } else if (std::sscanf(a.text.c_str(), "pose %d %lf", &n, &sent) == 2) {
      // Gaps are allowed here, repeats and late arrivals are not. Starting from -1 lets pose 0
      // pass.
      EXPECT_GT(n, last_pose) << "a pose never arrives after a newer one";
      last_pose = n;
      ++poses;
      EXPECT_GE(a.at - sent, 0.1 - 1e-9);
    }
  }
  EXPECT_EQ(calls, 400);
  EXPECT_EQ(static_cast<int>(at_client.size()), 400);  // the server's reliable stream, through loss in
  // A tenth of 400 is 40, so about 360 should arrive. The bounds are wide, but the upper one still
  // proves that something was lost.
  EXPECT_GT(poses, 300);
  EXPECT_LT(poses, 400);
  // 0.1 s of delay each way with no jitter: 2 x 100 ms.
  EXPECT_EQ(p.client->round_trip_ms(p.to_server), 200);

  // The same seed loses the same messages.
  LossyPair again({.loss = 0.1, .delay_seconds = 0.1, .jitter_seconds = 0.0, .seed = 7});
  const auto [again_client, again_server] = exchange(again);
  // Has to stop the test on a mismatch, since the loop below indexes both lists by the first one's
  // size.
  ASSERT_EQ(again_server.size(), at_server.size());
  for (std::size_t i = 0; i < at_server.size(); ++i) EXPECT_EQ(again_server[i].text, at_server[i].text);
}

}  // namespace
