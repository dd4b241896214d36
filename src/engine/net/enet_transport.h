// The transport on ENet: one ENet host per transport (a server's, or a client's with its
// single connection). Connections that go silent end within about three seconds.
#pragma once

#include <map>
#include <memory>

#include "engine/net/transport.h"

struct _ENetHost;
struct _ENetPeer;

namespace engine::net {

class EnetTransport final : public Transport {
 public:
  EnetTransport();
  ~EnetTransport() override;
  EnetTransport(const EnetTransport&) = delete;
  EnetTransport& operator=(const EnetTransport&) = delete;

  bool listen(std::uint16_t port, std::size_t max_peers) override;
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override;
  void close() override;
  int round_trip_ms(PeerId peer) const override;
  std::uint16_t port() const override { return port_; }
  TransportStats stats() const override { return stats_; }

 private:
  _ENetPeer* find(PeerId peer) const;
  PeerId adopt(_ENetPeer* peer);
  void configure(_ENetPeer* peer) const;

  _ENetHost* host_ = nullptr;
  std::map<PeerId, _ENetPeer*> peers_;
  PeerId next_peer_ = 1;
  std::uint16_t port_ = 0;
  TransportStats stats_;
};

}  // namespace engine::net
