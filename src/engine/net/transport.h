// The game transport: connections between a server and its clients carrying whole messages
// on channels by kind, so that one lost packet holds up only its own kind. Backends: ENet for
// real play, an in-memory network for tests in one process, and a shim that loses and delays
// messages by a seeded rule; other backends (a relay, a WebSocket) implement the same contract.
//
// The contract every backend keeps:
// - Channels: World, Calls and Console are each reliable and ordered (a message arrives once,
//   after every earlier one of its channel, however many resends it took); Snapshots is
//   unreliable and sequenced (a message may be lost, and one that arrives after a newer one of
//   the channel is dropped, never delivered late). A backend whose link is reliable anyway (a
//   WebSocket) may deliver Snapshots reliably too; nothing counts on a loss.
// - Liveness: a connection that hears nothing at all from the other side for kSilenceTimeout
//   ends as Lost, and an attempt that is not answered within kConnectTimeout ends as Lost; loss
//   short of silence never ends a connection (resends are the backend's job).
// - Handshakes: a listening backend takes at most `max_peers` established connections and keeps
//   room beside them for handshakes in progress, which it bounds per address and in total
//   (refusing the excess unanswered, counted in `stats().refused_handshakes`), so that a flood
//   of unfinished handshakes never keeps an honest one out.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/os/ipv4.h"

namespace engine::net {

using PeerId = std::uint32_t;

enum class Channel : std::uint8_t {
  World = 0,      // joins, scene changes and ready reports, spawns and destroys
  Calls = 1,      // remote calls
  Console = 2,    // console lines (the calls that carry them)
  Snapshots = 3,  // snapshots and their acknowledgements, owners' poses, latest-only calls
};
inline constexpr std::size_t kChannelCount = 4;

enum class Delivery { ReliableOrdered, UnreliableSequenced };
constexpr Delivery delivery(Channel c) {
  return c == Channel::Snapshots ? Delivery::UnreliableSequenced : Delivery::ReliableOrdered;
}

// Silence after which a connection ends (the game's own watchdog gives up at the same time),
// and the longest a connection attempt waits for an answer.
inline constexpr double kSilenceTimeout = 4.0;
inline constexpr double kConnectTimeout = 5.0;

// Why a connection ended, as the other side said it when it closed the connection. 0 means
// nobody said: the connection was lost (silence, a killed process) or never came up.
enum class CloseReason : std::uint32_t {
  Lost = 0,
  Closed = 1,           // the other side stopped
  ServerFull = 2,       // no room for another connection
  VersionMismatch = 3,  // the other side runs another version of the game (protocol or content)
  Misbehaved = 4,       // too many bad messages
  JoinTimedOut = 5,     // the connection did not finish joining in time
};

struct TransportEvent {
  enum class Kind { Connected, Disconnected, Received };
  Kind kind = Kind::Received;
  PeerId peer = 0;
  Channel channel = Channel::World;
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
  // What went over the wire: datagram payloads with the backend's own headers, resends and
  // acknowledgements (IP and UDP headers not counted). A backend without a wire of its own
  // (the in-memory network) counts the message bytes.
  std::uint64_t wire_bytes_sent = 0;
  std::uint64_t wire_bytes_received = 0;
  // Handshakes refused for being over the bounds, and handshakes that never finished.
  std::uint64_t refused_handshakes = 0;
  std::uint64_t abandoned_handshakes = 0;
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Server: accepts up to `max_peers` established connections on `port` (0: a free one, see
  // `port()`), with room for handshakes beside them.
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
  // a frame; while connections are up, at least every kServicePeriod (resends and pings
  // happen in here).
  virtual std::optional<TransportEvent> poll() = 0;
  // Sends what is queued now (before a process ends, or at the end of a server tick).
  virtual void flush() = 0;
  // Ends every connection at once and releases the socket.
  virtual void close() = 0;

  // A descriptor that becomes readable when something arrives, for a server that sleeps
  // while nothing happens (with its other descriptors in one poll); -1 when the backend has
  // none (then keep polling).
  virtual int wait_fd() const { return -1; }

  // The measured round trip to a peer in milliseconds (0 before any measurement).
  virtual int round_trip_ms(PeerId peer) const = 0;
  // The other side's address (a server's per-address bounds, log lines); nothing when unknown.
  virtual std::optional<os::Endpoint> remote_address(PeerId peer) const = 0;
  // The port a listening transport is bound to.
  virtual std::uint16_t port() const = 0;
  virtual TransportStats stats() const = 0;
};

// How long a transport with connections up may go unpolled.
inline constexpr double kServicePeriod = 0.05;

// Waits until the transport's descriptor is readable or `timeout_ms` passed; true when
// something may have arrived (at once when the transport has no descriptor).
bool wait_for_input(const Transport& transport, int timeout_ms);

}  // namespace engine::net
