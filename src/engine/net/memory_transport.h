// Transports joined in memory, for tests of a server and its clients in one process: no
// sockets, no loss, delivery on the receiver's next poll (so nothing ever goes silent), every
// channel alike. `MemoryNetwork` is the wire: it knows which transport listens on which port.
#pragma once

#include <deque>
#include <map>
#include <memory>

#include "engine/net/transport.h"

namespace engine::net {

class MemoryTransport;

class MemoryNetwork {
 public:
  MemoryNetwork() = default;
  MemoryNetwork(const MemoryNetwork&) = delete;
  MemoryNetwork& operator=(const MemoryNetwork&) = delete;
  // A transport on this network; it must not outlive the network.
  std::unique_ptr<MemoryTransport> make_transport();

 private:
  friend class MemoryTransport;
  std::map<std::uint16_t, MemoryTransport*> listeners_;
  std::uint16_t next_port_ = 40000;
  std::uint16_t next_client_port_ = 50000;  // what a connecting transport is seen to come from
};

class MemoryTransport final : public Transport {
 public:
  explicit MemoryTransport(MemoryNetwork& network) : network_(network) {}
  ~MemoryTransport() override;

  bool listen(std::uint16_t port, std::size_t max_peers) override;
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override {}
  void close() override;
  int round_trip_ms(PeerId) const override { return 0; }
  // Every transport on the network is at the loopback address, each with a port of its own.
  std::optional<os::Endpoint> remote_address(PeerId peer) const override;
  std::uint16_t port() const override { return port_; }
  TransportStats stats() const override { return stats_; }

  // Ends the connection to `peer` as a crash would: the other side hears nothing but sees it
  // lost (CloseReason::Lost).
  void drop(PeerId peer);

 private:
  struct Link {
    MemoryTransport* remote = nullptr;
    PeerId remote_id = 0;  // this link's id on the remote side
  };
  std::uint16_t own_port() const;
  PeerId attach(MemoryTransport* remote, PeerId remote_id);
  void deliver(TransportEvent event);
  void forget(PeerId peer);

  MemoryNetwork& network_;
  std::map<PeerId, Link> links_;
  std::deque<TransportEvent> inbox_;
  PeerId next_peer_ = 1;
  std::uint16_t port_ = 0;
  std::size_t max_peers_ = 0;
  bool listening_ = false;
  std::uint16_t client_port_ = 0;  // set when it connects
  TransportStats stats_;
};

}  // namespace engine::net
