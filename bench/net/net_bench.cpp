// Round trips on loopback: a reliable message to a server and its echo back, once through
// raw ENet and once through the game transport, in one process, so the figure shows what
// the layer adds over ENet.
#include <benchmark/benchmark.h>
#include <enet/enet.h>

#include <array>
#include <cstdlib>

#include "engine/log/log.h"
#include "engine/net/enet_transport.h"
#include "support/report.h"

// Times one 32-byte message from a client to a server and back, with both ends driven by the same
// thread, so each loop has to service both in turn or nothing moves. Each benchmark first spins
// until the client sees its connection come up, outside the timed part. Each iteration then sends,
// flushes and polls until the echo has arrived, so one message is in flight at a time and the
// figure is latency, not throughput.
IRONCOG_BENCH_ABOUT("Networking",
                    "Messages through the in-memory network and ENet on loopback, and the traffic of a match (`match_bench.cpp`).");


namespace {

constexpr std::size_t kMessageBytes = 32;

void BM_RoundTripRawEnet(benchmark::State& state) {
  enet_initialize();
  ENetAddress address{};
  address.host = ENET_HOST_TO_NET_32(0x7F000001);
  address.port = 0;
  ENetHost* server = enet_host_create(&address, 4, 2, 0, 0);
  ENetAddress bound{};
  // Port 0 let the system choose, so the real port has to be read back from the socket before the
  // client can connect to it.
  enet_socket_get_address(server->socket, &bound);
  ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
  address.port = bound.port;
  ENetPeer* to_server = enet_host_connect(client, &address, 2, 0);
  ENetEvent e;
  bool up = false;
  while (!up) {
    enet_host_service(server, &e, 0);
    // The handshake needs both ends: the server is serviced without waiting, and the client waits
    // up to 1 ms, which paces the loop.
    if (enet_host_service(client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
  }
  std::array<std::uint8_t, kMessageBytes> message{};
  for (auto _ : state) {
    enet_peer_send(to_server, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
    // Sending only queues the packet; the flush puts it on the wire now, not at the next service
    // call.
    enet_host_flush(client);
    for (bool echoed = false; !echoed;) {
      while (enet_host_service(server, &e, 0) > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        enet_peer_send(e.peer, 0, enet_packet_create(e.packet->data, e.packet->dataLength, ENET_PACKET_FLAG_RELIABLE));
        // A received packet belongs to the receiver. The echo holds its own copy of the bytes, so
        // this one can go.
        enet_packet_destroy(e.packet);
        enet_host_flush(server);
      }
      while (enet_host_service(client, &e, 0) > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        enet_packet_destroy(e.packet);
        echoed = true;
      }
    }
  }
  enet_peer_disconnect_now(to_server, 0);
  enet_host_destroy(client);
  enet_host_destroy(server);
}
BENCHMARK(BM_RoundTripRawEnet)->Unit(benchmark::kMicrosecond);

void BM_RoundTripThroughTransport(benchmark::State& state) {
  engine::log_set_stderr(false);
  using engine::net::Channel;
  using Kind = engine::net::TransportEvent::Kind;
  engine::net::EnetTransport server, client;
  server.listen(0, 4);
  const auto to_server = *client.connect({engine::os::Ipv4Address::loopback(), server.port()}, 1);
  for (bool up = false; !up;) {
    server.poll();
    if (auto e = client.poll(); e && e->kind == Kind::Connected) up = true;
  }
  std::array<std::uint8_t, kMessageBytes> message{};
  for (auto _ : state) {
    client.send(to_server, Channel::World, message);
    client.flush();
    for (bool echoed = false; !echoed;) {
      while (auto e = server.poll()) {
        if (e->kind != Kind::Received) continue;
        server.send(e->peer, Channel::World, e->data);
        server.flush();
      }
      while (auto e = client.poll()) echoed |= e->kind == Kind::Received;
    }
  }
}
BENCHMARK(BM_RoundTripThroughTransport)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
