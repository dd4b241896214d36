// The WebSocket transport on loopback sockets: strangers that do not finish their handshake,
// that crowd it, that send what no game client sends, or that stop reading; an open
// connection that goes silent; and one match served to an ENet client and a WebSocket client
// at once through the server's two transports.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/enet_transport.h"
#include "engine/net/multi_transport.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/register_net.h"
#include "engine/net/websocket_handshake.h"
#include "engine/net/websocket_messages.h"
#include "engine/net/websocket_session.h"
#include "engine/net/websocket_transport.h"
#include "engine/os/socket_fd.h"
#include "support/engine_fixture.h"

namespace websocket_transport_tests {

using namespace engine::net;
using engine::os::Ipv4Address;
using Kind = TransportEvent::Kind;
using namespace std::chrono_literals;

// Drives server and clients by turns on one thread, so a server makes progress just while a helper
// or loop polls it. RawClient speaks raw TCP and bytes, and its reading helpers poll the server
// between reads, filing the server's events in the client's own list. The fixture gives each test
// a fresh listening server and log capture, so counters can be compared as absolute numbers. The
// last test instead builds three whole engines and steps their frames in turn. Waits are loops
// with a limit in wall time, and a test checks what came out afterwards.
double wall_seconds() {
  // The steady clock does not jump when the system time is set, so differences between two calls
  // are sound; a single value means nothing by itself.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A hand-driven TCP client from a chosen loopback address, to be the strangers.
class RawClient {
 public:
  // Connecting blocks, yet works on the server's own thread: the kernel completes TCP connections
  // to a listening socket before the server accepts them. The source port stays 0, so the system
  // picks one, while the source address is the caller's choice, which lets tests meet limits
  // counted per address.
  RawClient(std::uint16_t port, const char* from = "127.0.0.1", int receive_buffer = 0) {
    fd_ = engine::os::SocketFd(::socket(AF_INET, SOCK_STREAM, 0));
    // Set before connect, because the receive window is negotiated from it when the connection
    // opens.
    if (receive_buffer) setsockopt(fd_.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, from, &source.sin_addr);
    bind(fd_.get(), reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(Ipv4Address::loopback().value);
    connected_ = ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  bool connected() const { return connected_; }
  void send_text(const std::string& s) { ::send(fd_.get(), s.data(), s.size(), MSG_NOSIGNAL); }
  void send_bytes(const std::vector<std::uint8_t>& b) { ::send(fd_.get(), b.data(), b.size(), MSG_NOSIGNAL); }
  // What arrives within `seconds` while `server` is polled; `closed` once the server hung up.
  std::string read_while(Transport& server, double seconds, std::size_t enough = SIZE_MAX) {
    // Polls the server, then waits at most 2 ms for bytes, until time is up, the server hangs up
    // or `enough` bytes came. The result may be longer than `enough`, since one read takes up to
    // 4096 bytes. `closed` stays set, so a later call returns an empty string at once without
    // polling.
    std::string got;
    const double until = wall_seconds() + seconds;
    while (wall_seconds() < until && !closed && got.size() < enough) {
      while (auto e = server.poll()) events.push_back(std::move(*e));
      pollfd p{fd_.get(), POLLIN, 0};
      if (::poll(&p, 1, 2) > 0) {
        char buffer[4096];
        const ssize_t n = ::recv(fd_.get(), buffer, sizeof buffer, 0);
        // Zero is an orderly close and a negative count an error such as a reset; either way the
        // connection is over.
        if (n <= 0) closed = true;
        else got.append(buffer, std::size_t(n));
      }
    }
    return got;
  }
  // Polls the server a while, reading nothing.
  void serve(Transport& server, double seconds) {
    // Events are still collected here, but bytes stay in the socket, which is what a client that
    // stopped reading looks like to the server.
    const double until = wall_seconds() + seconds;
    while (wall_seconds() < until) {
      while (auto e = server.poll()) events.push_back(std::move(*e));
      std::this_thread::sleep_for(2ms);
    }
  }
  // Opens a WebSocket through the handshake and says hello with `code`.
  bool open(Transport& server, std::uint32_t code) {
    // The server's answer is checked against this key, so the same one must go into the request
    // and the check. True means the upgrade was accepted and the hello sent; the server has yet to
    // read that hello, so callers must poll on before they expect Connected.
    const std::string key = websocket::new_key();
    send_text(websocket::upgrade_request("127.0.0.1", key));
    std::string answer;
    while (!websocket::head_length(answer) && !closed) answer += read_while(server, 2, 1);
    // check_upgrade_response gives something that tests true when the answer is wrong, hence no
    // negation on it.
    if (!websocket::head_length(answer) || websocket::check_upgrade_response(answer, key)) return false;
    session.send(websocket::link_message(websocket::Tag::Hello, code));
    send_bytes(session.output());
    // The session appends what it wants sent to this buffer; without clearing it, the next send
    // would repeat the hello.
    session.output().clear();
    return true;
  }

  websocket::Session session{websocket::Role::Client, kMaxMessageBytes + 1};
  std::vector<TransportEvent> events;
  bool closed = false;

 private:
  engine::os::SocketFd fd_;
  bool connected_ = false;
};

// Builds a client frame by hand, so tests can choose opcodes a session would not send. `first`
// holds the final-fragment bit and the opcode: 0x82 is binary, 0x81 text. Payloads must stay under
// 126 bytes, as larger values in the length field announce an extended length. For 'h','i' under
// 0x81 the bytes are 0x81, 0x82, the mask 9 8 7 6, then 0x68^9 = 0x61 and 0x69^8 = 0x61.
std::vector<std::uint8_t> masked_frame(std::uint8_t first, const std::vector<std::uint8_t>& payload) {
  const std::uint8_t mask[4] = {9, 8, 7, 6};
  std::vector<std::uint8_t> f = {first, static_cast<std::uint8_t>(0x80 | payload.size()), mask[0], mask[1], mask[2], mask[3]};
  for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(payload[i] ^ mask[i % 4]);
  return f;
}

// The status of the closing frame at the end of what a server sent, or 0.
int closing_status(const std::string& bytes) {
  // Looks for a final close frame, unmasked as servers send them, with a payload of exactly two
  // bytes. The status is big-endian: 0x03 0xEA gives 3 * 256 + 234 = 1002. A frame cut short, or
  // one that carries a reason text as well, yields 0.
  const std::size_t at = bytes.rfind(std::string("\x88\x02", 2));
  if (at == std::string::npos || at + 4 > bytes.size()) return 0;
  return (std::uint8_t(bytes[at + 2]) << 8) | std::uint8_t(bytes[at + 3]);
}

class WebSocketTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::use_loopback_only();
    // Port 0 lets the system choose a free port, which tests then read from server.port().
    ASSERT_TRUE(server.listen(0, 4));
  }
  WebSocketTransport server;
  engine::LogCapture log;
};

TEST_F(WebSocketTransportTest, AClientOfOursConnectsTalksAndPartsWithAReason) {
  WebSocketTransport client;
  // This id belongs to the client's transport and `joined->peer` to the server's; each is good
  // just for the transport that gave it out.
  const auto peer = client.connect({Ipv4Address::loopback(), server.port()}, 42);
  ASSERT_TRUE(peer);
  std::optional<TransportEvent> joined;
  bool client_up = false;
  const double until = wall_seconds() + 5;
  // Both ends need polling in turn, since each step of the handshake waits on the other side.
  while ((!joined || !client_up) && wall_seconds() < until) {
    if (auto e = server.poll(); e && e->kind == Kind::Connected) joined = e;
    if (auto e = client.poll(); e && e->kind == Kind::Connected) client_up = true;
  }
  ASSERT_TRUE(joined && client_up);
  EXPECT_EQ(joined->code, 42u);
  EXPECT_EQ(server.remote_address(joined->peer)->address, Ipv4Address::loopback());
  // A while of pings measures the round trip.
  const double measuring = wall_seconds() + 0.6;
  // Pings and their answers move while both sides are polled; the returned events are of no
  // interest here.
  while (wall_seconds() < measuring) {
    server.poll();
    client.poll();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_GT(server.round_trip_ms(joined->peer), 0);
  EXPECT_GT(client.round_trip_ms(*peer), 0);
  const TransportStats s = server.stats();
  EXPECT_GT(s.wire_bytes_received, 200u) << "the handshake and the pings count on the wire";
  EXPECT_GT(s.wire_bytes_sent, 100u);
}

TEST_F(WebSocketTransportTest, AHandshakeThatNeverFinishesIsAbandoned) {
  RawClient silent(server.port());
  ASSERT_TRUE(silent.connected());
  const double start = wall_seconds();
  // Returns as soon as the server hangs up. The 6 seconds must stay above kHandshakeTimeout, or
  // the test gives up before the server does.
  silent.read_while(server, 6);
  EXPECT_TRUE(silent.closed);
  EXPECT_GE(wall_seconds() - start, kHandshakeTimeout - 0.2);
  EXPECT_EQ(server.stats().abandoned_handshakes, 1u);
  EXPECT_TRUE(silent.events.empty()) << "a connection that never came up is never reported";
}

TEST_F(WebSocketTransportTest, AFloodOfUnfinishedHandshakesFromOneAddressKeepsNobodyElseOut) {
  // Holding the clients here keeps their sockets open, so their handshakes stay unfinished instead
  // of ending with a disconnect.
  std::vector<std::unique_ptr<RawClient>> flood;
  // Four more than the cap, which is where the 4 refusals expected below come from.
  for (std::size_t i = 0; i < engine::net::kMaxHandshakesPerAddress + 4; ++i)
    flood.push_back(std::make_unique<RawClient>(server.port(), "127.0.0.9"));
  for (auto& f : flood) f->read_while(server, 0.05);
  EXPECT_EQ(server.stats().refused_handshakes, 4u) << "a few unfinished at a time from one address";
  // An honest client from elsewhere still gets in.
  RawClient honest(server.port(), "127.0.0.10");
  ASSERT_TRUE(honest.open(server, 7));
  // The upgrade alone is not reported; this further polling lets the server read the hello and
  // raise Connected with its code.
  honest.read_while(server, 0.5);
  ASSERT_FALSE(honest.events.empty());
  EXPECT_EQ(honest.events.front().kind, Kind::Connected);
  EXPECT_EQ(honest.events.front().code, 7u);
  EXPECT_TRUE(log.has_info_containing("Refused a WebSocket connection from 127.0.0.9"));
}

TEST_F(WebSocketTransportTest, WhatNoGameClientSendsIsRefusedAndCounted) {
  struct Case {
    const char* what;
    std::function<void(RawClient&)> send;
    std::string expect;  // the start of the server's answer, or a closing status
  };
  // The first asks for the right path but no upgrade. The 5000 bytes hold no blank line, so the
  // head grows past its bound and gets 431, while the rubbish ends in a blank line, so it counts
  // as a complete head and is refused as malformed with 400.
  const std::vector<Case> cases = {
      {"a plain page request", [](RawClient& c) { c.send_text("GET / HTTP/1.1\r\nHost: x\r\n\r\n"); }, "HTTP/1.1 426"},
      {"another path", [](RawClient& c) { c.send_text("GET /x HTTP/1.1\r\n\r\n"); }, "HTTP/1.1 404"},
      {"a head without end", [](RawClient& c) { c.send_text(std::string(5000, 'A')); }, "HTTP/1.1 431"},
      {"binary rubbish", [](RawClient& c) { c.send_bytes({0x16, 0x03, 0x01, 0, 0, '\r', '\n', '\r', '\n'}); }, "HTTP/1.1 400"},
  };
  std::uint64_t refused = 0;
  for (const Case& c : cases) {
    RawClient stranger(server.port());
    c.send(stranger);
    const std::string answer = stranger.read_while(server, 3);
    // Twelve characters cover "HTTP/1.1 " and the three digits of the status.
    EXPECT_EQ(answer.substr(0, 12), c.expect) << c.what;
    EXPECT_TRUE(stranger.closed) << c.what;
    // The server is shared by the cases, so the count must rise by exactly one for each stranger.
    EXPECT_EQ(server.stats().refused_handshakes, ++refused) << c.what;
  }
}

TEST_F(WebSocketTransportTest, FramesThatBreakTheRulesEndTheConnection) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> frame;
    int status;
    bool after_hello;
  };
  // In the second frame 0xFF is the mask bit plus 127, so eight length bytes follow: 0x20000, or
  // 131072. Two payload bytes come after the mask, so the refusal has to rest on the announced
  // length; the case holds while the bound is below that.
  const std::vector<Case> cases = {
      {"an unmasked frame", {0x82, 0x02, 0, 1}, 1002, true},
      {"a message over the bound", {0x82, 0xFF, 0, 0, 0, 0, 0, 2, 0, 0, 1, 2, 3, 4, 0, 0}, 1009, true},
      {"a text message", masked_frame(0x81, {'h', 'i'}), 1003, true},
      {"a channel's message before the hello", masked_frame(0x82, {0, 1, 2}), 4004, false},
      {"an unknown tag", masked_frame(0x82, {0x99}), 4004, true},
  };
  for (const Case& c : cases) {
    RawClient stranger(server.port());
    const std::string key = websocket::new_key();
    stranger.send_text(websocket::upgrade_request("127.0.0.1", key));
    std::string answer = stranger.read_while(server, 1, 1);
    while (!websocket::head_length(answer) && !stranger.closed) answer += stranger.read_while(server, 1, 1);
    // Just the head is checked, since bytes after it would already be frames.
    ASSERT_FALSE(websocket::check_upgrade_response(answer.substr(0, *websocket::head_length(answer)), key)) << c.what;
    if (c.after_hello) {
      stranger.send_bytes(masked_frame(0x82, websocket::link_message(websocket::Tag::Hello, 1)));
      // Lets the hello be read first, so that Connected is the one event present before the bad
      // frame goes out.
      stranger.read_while(server, 0.2);
      ASSERT_EQ(stranger.events.size(), 1u) << c.what;
    }
    stranger.send_bytes(c.frame);
    const std::string rest = stranger.read_while(server, 3);
    EXPECT_EQ(closing_status(rest), c.status) << c.what;
    EXPECT_TRUE(stranger.closed) << c.what;
    // Without a hello the connection was not reported as up, so a Disconnected is asked for just
    // in the other cases.
    if (c.after_hello) {
      ASSERT_EQ(stranger.events.size(), 2u) << c.what;
      EXPECT_EQ(stranger.events[1].kind, Kind::Disconnected) << c.what;
    }
  }
}

TEST_F(WebSocketTransportTest, AnOpenConnectionThatFallsSilentEndsAsLost) {
  RawClient quiet(server.port());
  ASSERT_TRUE(quiet.open(server, 1));
  // The client reads on but sends nothing more, not even answers to pings. The loop below gives up
  // after 9 seconds, so kSilenceTimeout has to stay under that.
  const double start = wall_seconds();
  while (quiet.events.size() < 2 && wall_seconds() - start < 9) quiet.read_while(server, 0.1);
  ASSERT_EQ(quiet.events.size(), 2u);
  EXPECT_EQ(quiet.events[1].kind, Kind::Disconnected);
  EXPECT_EQ(quiet.events[1].code, static_cast<std::uint32_t>(CloseReason::Lost));
  const double taken = wall_seconds() - start;
  EXPECT_GE(taken, kSilenceTimeout - 0.3);
  EXPECT_LE(taken, kSilenceTimeout + 2.5);
}

TEST_F(WebSocketTransportTest, AClientThatStopsReadingLosesItsSnapshotsThenItsConnection) {
  // A small receive buffer fills quickly, so unsent bytes soon gather on the server's side.
  RawClient stalled(server.port(), "127.0.0.1", 4096);
  ASSERT_TRUE(stalled.open(server, 1));
  stalled.serve(server, 0.2);
  ASSERT_EQ(stalled.events.size(), 1u);
  const PeerId peer = stalled.events[0].peer;
  const std::vector<std::uint8_t> block(kMaxMessageBytes, 1), snapshot{1, 2, 3};
  // It never reads. As bytes pile up toward it, its snapshots are no longer queued behind
  // them; once a mebibyte waits for it, it is let go.
  bool snapshot_dropped = false;
  // Ends when a block is refused, when the disconnect is reported, or after 1000 blocks as a last
  // bound.
  for (int i = 0; i < 1000 && stalled.events.size() < 2 && server.send(peer, Channel::World, block); ++i) {
    server.flush();
    // Read after the block is sent, so a change can come just from the snapshot. Send returns true
    // even for a snapshot that was dropped, which makes this counter the way to tell.
    const std::uint64_t before = server.stats().messages_sent;
    EXPECT_TRUE(server.send(peer, Channel::Snapshots, snapshot));
    snapshot_dropped = snapshot_dropped || server.stats().messages_sent == before;
    while (auto e = server.poll()) stalled.events.push_back(std::move(*e));
  }
  EXPECT_TRUE(snapshot_dropped);
  while (auto e = server.poll()) stalled.events.push_back(std::move(*e));
  ASSERT_EQ(stalled.events.size(), 2u);
  EXPECT_EQ(stalled.events[1].kind, Kind::Disconnected);
  EXPECT_TRUE(log.has_info_containing("does not read what it is sent"));
}

// ---- one match, two transports ----------------------------------------------------------

struct Peer {
  // Declared before the engine so that it is destroyed after it: the engine uses this directory as
  // its profile.
  testing_support::TempDir profile;
  std::unique_ptr<engine::Engine> eng;
  // Not owned: the component belongs to the scene, so the pointer is good while the engine and
  // that scene live.
  NetworkManager* manager = nullptr;

  // An empty `transport` leaves the manager its own choice, which is how the server gets both
  // transports. The factory and template are set here, before a test starts the manager.
  Peer(const std::string& arena, const std::string& tank, std::function<std::unique_ptr<Transport>()> transport) {
    eng = std::make_unique<engine::Engine>(testing_support::EngineTest::default_options(profile.path()));
    eng->scenes().set_build_list({{"Arena", arena}});
    eng->scenes().load_now("Arena");
    engine::GameObject* o = eng->scene().create_object("NetworkManager");
    manager = o->add_component<NetworkManager>();
    manager->player_template = eng->assets().load_template(tank);
    manager->network_address = "127.0.0.1";
    if (transport) manager->set_transport_factory(std::move(transport));
  }
  // Counts whatever carries a NetworkIdentity, which the arena's Ground does not. Objects being
  // destroyed may still be visited, so they are left out.
  std::vector<engine::GameObject*> tanks() {
    std::vector<engine::GameObject*> out;
    eng->scene().for_each_object([&](engine::GameObject& g) {
      if (g.get_component<NetworkIdentity>() && !g.is_destroying()) out.push_back(&g);
    });
    return out;
  }
  // Null until the server's spawn of this player has arrived, so tests wait for it before using
  // it.
  engine::GameObject* own_tank() {
    for (engine::GameObject* t : tanks())
      if (t->get_component<NetworkIdentity>()->is_local_player()) return t;
    return nullptr;
  }
  engine::GameObject* tank(std::uint32_t net_id) { return network_objects(eng->scene()).find_object(net_id); }
};

TEST(WebSocketMatch, AnEnetClientAndAWebSocketClientShareOneMatchAndSeeEachOtherMove) {
  testing_support::use_loopback_only();
  // Must come before the tank template is loaded, as its components are named by type in the JSON.
  register_net_classes();
  testing_support::TempDir content;
  const std::string arena = content.write("arena.json", R"({"objects": [{"name": "Ground"}]})").string();
  const std::string tank = content.write("tank.json", R"({"name": "Tank", "components": [
      {"type": "NetworkIdentity"}, {"type": "NetworkPose"}]})").string();
  Peer server(arena, tank, {});
  // After start_server these fields hold the ports actually taken, so the clients can be pointed
  // at them just from then on.
  server.manager->network_port = 0;
  server.manager->websocket_port = 0;
  ASSERT_TRUE(server.manager->start_server());
  ASSERT_GT(server.manager->websocket_port, 0);
  EXPECT_NE(server.manager->websocket_port, server.manager->network_port);

  Peer desktop(arena, tank, [] { return std::make_unique<EnetTransport>(); });
  desktop.manager->network_port = server.manager->network_port;
  Peer browser(arena, tank, [] { return std::make_unique<WebSocketTransport>(); });
  // A client has one port to dial, network_port, whichever transport it uses; here it gets the
  // server's WebSocket port.
  browser.manager->network_port = server.manager->websocket_port;
  ASSERT_TRUE(desktop.manager->start_client());
  ASSERT_TRUE(browser.manager->start_client());

  // Steps all three engines in turn until `done` holds or `limit` seconds pass. The condition is
  // asked once more at the end, so one met in the last frame still counts.
  auto frames_until = [&](double limit, const std::function<bool()>& done) {
    const double start = wall_seconds();
    while (!done() && wall_seconds() - start < limit) {
      for (Peer* p : {&server, &desktop, &browser}) p->eng->run_frame();
      std::this_thread::sleep_for(5ms);
    }
    return done();
  };
  ASSERT_TRUE(frames_until(10, [&] { return desktop.tanks().size() == 2 && browser.tanks().size() == 2 &&
                                            desktop.own_tank() && browser.own_tank(); }));
  EXPECT_EQ(server.manager->connection_count(), 2);

  // Each drives its own tank; each sees the other's where it went.
  const std::uint32_t desktop_id = desktop.own_tank()->get_component<NetworkIdentity>()->net_id();
  const std::uint32_t browser_id = browser.own_tank()->get_component<NetworkIdentity>()->net_id();
  // The two targets differ, so a mix-up of the tanks would not pass. Each client moves its own
  // copy and NetworkPose carries the position across.
  desktop.own_tank()->transform().set_position({3, 0, 2});
  browser.own_tank()->transform().set_position({-2, 0, 1});
  const auto near = [](engine::GameObject* o, engine::Vec3 p) {
    // A missing copy counts as not there yet, and 0.05 units of difference are allowed.
    return o && (o->transform().position() - p).length() < 0.05f;
  };
  EXPECT_TRUE(frames_until(5, [&] {
    return near(browser.tank(desktop_id), {3, 0, 2}) && near(desktop.tank(browser_id), {-2, 0, 1});
  })) << "the browser's player sees the desktop player's tank move, and the other way round";

  // The server's figures count both kinds of connection.
  const TransportStats traffic = server.manager->traffic();
  EXPECT_GT(traffic.messages_received, 4u);
  EXPECT_EQ(traffic.refused_handshakes, 0u);

  // The browser's player leaves; the desktop player sees its tank go.
  browser.manager->stop_client();
  // The browser's engine keeps running frames here too. The desktop's count falls from 2 to 1, its
  // own tank.
  EXPECT_TRUE(frames_until(5, [&] { return desktop.tanks().size() == 1; }));
}

}  // namespace websocket_transport_tests
