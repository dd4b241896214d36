// A server listening through several transports at once (ENet on its UDP port for desktop
// players, WebSocket on a TCP port for browsers): one set of connections, whatever carries
// each, so that the match above sees no difference. Peer ids name the backend they belong
// to; events come from each backend in turn.
#pragma once

#include <memory>
#include <vector>

#include "engine/net/transport.h"
#include "engine/os/socket_fd.h"

namespace engine::net {

class MultiTransport final : public Transport {
 public:
  // The first backend listens on the port `listen` is given (and is the one a client
  // connects through); each one added later on the port it was added with.
  explicit MultiTransport(std::unique_ptr<Transport> first);
  void add(std::unique_ptr<Transport> backend, std::uint16_t port);

  // The port backend `index` listens on (0 is `port()`).
  std::uint16_t port_of(std::size_t index) const { return backends_.at(index).transport->port(); }

  bool listen(std::uint16_t port, std::size_t max_peers) override;
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override;
  void close() override;
  int wait_fd() const override { return wait_.get(); }
  int round_trip_ms(PeerId peer) const override;
  std::optional<os::Endpoint> remote_address(PeerId peer) const override;
  std::uint16_t port() const override { return port_of(0); }
  TransportStats stats() const override;

 private:
  struct Backend {
    std::unique_ptr<Transport> transport;
    std::uint16_t port = 0;
  };
  static constexpr unsigned kIndexBits = 2;  // up to four backends
  PeerId outer(std::size_t index, PeerId inner) const { return (inner << kIndexBits) | PeerId(index); }
  const Backend* backend_of(PeerId peer) const;
  PeerId inner(PeerId peer) const { return peer >> kIndexBits; }
  // One descriptor for all backends' (none when one of them has none: keep polling).
  void make_wait_set();

  std::vector<Backend> backends_;
  std::size_t next_polled_ = 0;
  os::SocketFd wait_;
};

}  // namespace engine::net
