// The game transport: connections between a server and its clients carrying whole messages
// on two channels. Channel 0 is reliable and ordered (remote calls, spawns, destroys, scene
// changes); channel 1 is unreliable and sequenced (poses: a late one is dropped, never
// delivered after a newer one). Backends: ENet for real play, an in-memory network for
// tests in one process, and a shim that loses and delays messages by a seeded rule.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/os/ipv4.h"

namespace engine::net {

using PeerId = std::uint32_t;

enum class Channel : std::uint8_t { Reliable = 0, Unreliable = 1 };
inline constexpr std::size_t kChannelCount = 2;

// Why a connection ended, as the other side said it when it closed the connection. 0 means
// nobody said: the connection was lost (time-out, a killed process) or never came up.
enum class CloseReason : std::uint32_t {
  Lost = 0,
  Closed = 1,           // the other side stopped
  ServerFull = 2,       // no room for another connection
  VersionMismatch = 3,  // the other side speaks another protocol
  Misbehaved = 4,       // too many bad messages
};

struct TransportEvent {
  enum class Kind { Connected, Disconnected, Received };
  Kind kind = Kind::Received;
  PeerId peer = 0;
  Channel channel = Channel::Reliable;
  std::vector<std::uint8_t> data;  // Received: the message
  // Connected (on the server): the value the client connected with (its protocol version).
  // Disconnected: the other side's CloseReason.
  std::uint32_t code = 0;
};

struct TransportStats {
  std::uint64_t bytes_sent = 0;      // message bytes handed to the network
  std::uint64_t bytes_received = 0;  // message bytes delivered
  std::uint64_t messages_sent = 0;
  std::uint64_t messages_received = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Server: accepts up to `max_peers` connections on `port` (0: a free one, see `port()`).
  virtual bool listen(std::uint16_t port, std::size_t max_peers) = 0;
  // Client: starts connecting to a server; a Connected or Disconnected event tells the
  // outcome. `code` reaches the server with its Connected event. Nothing when refused at once
  // (an address the loopback-only switch forbids, or no resources), with a log line.
  virtual std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) = 0;

  // Queues a message; false when the peer is unknown or the message cannot be queued.
  virtual bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) = 0;
  // Ends a connection after the queued reliable messages, telling the other side `reason`.
  virtual void disconnect(PeerId peer, CloseReason reason) = 0;

  // Sends what is queued, receives, and returns the next event, if any. Call until empty once
  // a frame.
  virtual std::optional<TransportEvent> poll() = 0;
  // Sends what is queued now (before a process ends, or at the end of a server tick).
  virtual void flush() = 0;
  // Ends every connection at once and releases the socket.
  virtual void close() = 0;

  // The measured round trip to a peer in milliseconds (0 before any measurement).
  virtual int round_trip_ms(PeerId peer) const = 0;
  // The port a listening transport is bound to.
  virtual std::uint16_t port() const = 0;
  virtual TransportStats stats() const = 0;
};

}  // namespace engine::net
