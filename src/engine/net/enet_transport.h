// The transport on ENet: one ENet host per transport (a server's, or a client's with its
// single connection). ENet resends reliable messages and keeps unreliable ones sequenced;
// this layer adds the contract's liveness (silence ends a connection, not a slow resend),
// screens raw connection requests so that unfinished handshakes stay bounded per address and
// in total, and gives up on handshakes that do not finish.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "engine/net/transport.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace engine::net {

// Bounds on connection handshakes in progress (a server's): from one address (more are refused
// unanswered), in total (a new one then takes the place of the oldest: an honest handshake
// finishes in a round trip, one that is never answered is the one given up), and how long one
// may take before it is given up.
inline constexpr std::size_t kMaxHandshakes = 24;
inline constexpr std::size_t kMaxHandshakesPerAddress = 8;
inline constexpr double kHandshakeTimeout = 2.0;
// The largest message a peer may send, and what it may have waiting in reassembly.
inline constexpr std::size_t kMaxMessageBytes = 64 * 1024;
inline constexpr std::size_t kMaxWaitingBytes = 1024 * 1024;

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
  int wait_fd() const override;
  int round_trip_ms(PeerId peer) const override;
  std::optional<os::Endpoint> remote_address(PeerId peer) const override;
  std::uint16_t port() const override { return port_; }
  TransportStats stats() const override;

 private:
  friend int screen_datagram(_ENetHost* host, _ENetEvent* event);

  _ENetPeer* find(PeerId peer) const;
  PeerId adopt(_ENetPeer* peer);
  void configure(_ENetPeer* peer) const;
  void unthrottle(_ENetPeer* peer) const;
  bool create_host(const void* address, std::size_t peers);
  // A datagram arrived: note who it came from; false when it is a connection request over
  // the bounds (it is then dropped unanswered).
  bool on_datagram();
  // Ends silent connections, unanswered attempts and unfinished handshakes.
  void check_liveness();
  void end_peer(_ENetPeer* peer, std::vector<TransportEvent>& out);
  void take_wire_counts() const;

  _ENetHost* host_ = nullptr;
  std::map<PeerId, _ENetPeer*> peers_;
  PeerId next_peer_ = 1;
  std::uint16_t port_ = 0;
  bool listening_ = false;
  // By the index of the ENet peer slot: when a datagram last came from it, and when the
  // handshake in that slot began (a server's), or the attempt started (a client's).
  std::vector<double> heard_, began_;
  std::vector<TransportEvent> ready_;  // events this layer made (ended connections)
  double liveness_checked_ = 0;
  double refusal_logged_ = -1e9;         // when a refused handshake was last logged
  std::uint64_t refusals_unlogged_ = 0;  // refused since then
  mutable TransportStats stats_;
};

}  // namespace engine::net
