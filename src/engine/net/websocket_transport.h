// The transport over WebSocket connections (TCP), for browsers, which have no UDP: a
// server's listening socket and its connections, or a client's one connection, all on the
// caller's loop (non-blocking sockets, no thread; one epoll descriptor to wait on). The
// frames are wslay's (websocket_session.h), the opening handshake ours
// (websocket_handshake.h), the messages the game's (websocket_messages.h).
//
// All four channels ride one ordered stream, so Snapshots arrive reliably too; when a
// connection's outgoing bytes pile up (a slow reader), its snapshots are dropped rather than
// queued behind the rest, and a connection that stops reading altogether is ended.
// Strangers are bounded as ENet's are: handshakes in total and per address, a time limit on
// each, a bounded request head, bounded messages, masked frames from clients only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/net/websocket_messages.h"
#include "engine/os/socket_fd.h"

namespace engine::net {

// Above this many bytes waiting toward a connection its snapshots are dropped.
inline constexpr std::size_t kSnapshotBacklogBytes = 64 * 1024;

class WebSocketTransport final : public Transport {
 public:
  WebSocketTransport();
  ~WebSocketTransport() override;
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  bool listen(std::uint16_t port, std::size_t max_peers) override;
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override;
  void close() override;
  int wait_fd() const override { return epoll_.get(); }
  int round_trip_ms(PeerId peer) const override;
  std::optional<os::Endpoint> remote_address(PeerId peer) const override;
  std::uint16_t port() const override { return port_; }
  TransportStats stats() const override { return stats_; }

 private:
  struct Connection;

  void accept_connections();
  bool over_handshake_bounds(os::Ipv4Address from);
  void service(Connection& c, double now);
  void read_from(Connection& c, double now);
  void take_head(Connection& c, double now);
  void take_messages(Connection& c, double now);
  void on_link_message(Connection& c, const websocket::Parsed& m, double now);
  void write_to(Connection& c);
  void check_times(Connection& c, double now);
  // Ends a connection: its Disconnected event (when it was up) with `reason`, the socket closed.
  void end(Connection& c, CloseReason reason);
  // Queues the closing frame; the connection ends once it is out (or after a short wait).
  void begin_close(Connection& c, CloseReason reason);
  void refuse(Connection& c, int status, const std::string& why);
  void watch(int fd);
  void log_refusal(const std::string& text);

  os::SocketFd epoll_;
  os::SocketFd listener_;
  std::map<PeerId, std::unique_ptr<Connection>> connections_;
  std::vector<TransportEvent> events_;
  std::size_t next_event_ = 0;
  PeerId next_peer_ = 1;
  std::uint16_t port_ = 0;
  std::size_t max_peers_ = 0;
  double refusal_logged_ = -1e9;
  std::uint64_t refusals_unlogged_ = 0;
  TransportStats stats_;
};

}  // namespace engine::net
