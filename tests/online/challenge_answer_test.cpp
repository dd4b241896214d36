// A game server answers the list service's challenge from its own game port, beside its
// ENet connections, and only with an answer no longer than the challenge.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/net/enet_transport.h"
#include "engine/os/udp_socket.h"
#include "online/list_protocol.h"
#include "online/list_registration.h"

namespace online {
namespace {

TEST(ChallengeAnswerTest, TheGamePortItselfAnswersWithTheServersToken) {
  engine::net::EnetTransport server;
  ASSERT_TRUE(server.listen(0, 4));
  ChallengeAnswerer answerer("0123456789abcdef0123456789abcdef");
  engine::os::UdpSocket service;
  ASSERT_TRUE(service.open({engine::os::Ipv4Address::loopback(), 0}));
  const engine::os::Endpoint game{engine::os::Ipv4Address::loopback(), server.port()};

  // Junk and a bare prefix are swallowed without an answer and without troubling ENet.
  const std::vector<std::uint8_t> junk{0xFF, 0xFF, 0xFF, 0xFF, 'x'};
  ASSERT_TRUE(service.send_to(game, junk));
  ASSERT_TRUE(service.send_to(game, challenge_datagram("c0ffee")));
  std::optional<engine::os::ReceivedDatagram> reply;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!reply && std::chrono::steady_clock::now() < deadline) {
    while (server.poll()) {
    }
    reply = service.receive();
    if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(reply) << "no answer from the game port";
  EXPECT_EQ(reply->sender, game);
  const auto answer = parse_answer(reply->data);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->nonce, "c0ffee");
  EXPECT_EQ(answer->token, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(answerer.answered(), 1u);

  // A client still connects to the same port as ever.
  engine::net::EnetTransport client;
  ASSERT_TRUE(client.connect(game, 1));
  bool connected = false;
  const auto connect_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!connected && std::chrono::steady_clock::now() < connect_deadline) {
    while (auto e = server.poll()) connected |= e->kind == engine::net::TransportEvent::Kind::Connected;
    while (client.poll()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(connected);
}

}  // namespace
}  // namespace online
