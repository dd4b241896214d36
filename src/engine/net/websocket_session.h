// One WebSocket connection's frames (after its opening handshake), on wslay, over byte
// buffers rather than a socket: what came from the other side goes in, whole binary
// messages come out, and what to send waits in `output()` for whoever owns the socket. So
// the framing runs without a network in tests and under the fuzzer.
//
// The other side is held to the protocol: a server refuses unmasked frames (and a client
// masked ones), messages above the bound, text messages and reserved bits; each closes the
// connection with its status (1002, 1009, 1003), after which nothing more is read.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

struct wslay_event_context;

namespace engine::net::websocket {

enum class Role { Server, Client };

class Session {
 public:
  Session(Role role, std::size_t max_message_bytes);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Bytes from the other side. The messages they complete wait in `messages()`; pings are
  // answered and a close is answered (then `close_received()`).
  void receive(std::span<const std::uint8_t> bytes);
  std::deque<std::vector<std::uint8_t>>& messages() { return messages_; }

  // Queues a binary message, or the closing frame with a status (nothing is sent after it).
  void send(std::span<const std::uint8_t> message);
  void close(std::uint16_t status);

  // The frames to write to the other side, taken out by the caller.
  std::vector<std::uint8_t>& output();
  // Bytes queued in frames not yet moved to `output()`.
  std::size_t queued_bytes() const;

  // Why the other side closed (its status, 1005 when it gave none), once it did.
  bool close_received() const;
  std::uint16_t status_received() const;
  // The status this side closed with (its own refusal of a frame, or `close`), once sent.
  bool close_sent() const;
  std::uint16_t status_sent() const;
  // Nothing more will be read: the other side closed, or broke the protocol.
  bool reading_ended() const;

 private:
  struct Callbacks;  // wslay's, in the source file
  friend struct Callbacks;

  std::size_t max_message_bytes_;
  wslay_event_context* ctx_ = nullptr;
  std::span<const std::uint8_t> input_;
  std::vector<std::uint8_t> output_;
  std::deque<std::vector<std::uint8_t>> messages_;
};

}  // namespace engine::net::websocket
