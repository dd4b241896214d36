// The game's messages over a WebSocket, the same for the server's side (wslay) and the
// browser's (its own WebSocket): one ordered stream of binary messages, each starting with
// a byte that says what it is, a channel's message (the channel's number, then the message)
// or one of the link's own (the client's hello with its code, the server's welcome, and the
// pings both sides send to measure the round trip and to be heard). A close carries the
// CloseReason as its status, 4000 + the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/net/transport.h"

namespace engine::net::websocket {

enum class Tag : std::uint8_t {
  // 0 to kChannelCount - 1: a channel's message.
  Hello = 0x80,    // client: u32 code (the value Connected carries on the server)
  Welcome = 0x81,  // server: the connection is up
  Ping = 0x82,     // u32 the sender's clock in milliseconds
  Pong = 0x83,     // u32 the ping's value, sent back
};

// How often each side pings (and so is heard while it has nothing else to say).
inline constexpr double kPingPeriod = 0.25;

std::vector<std::uint8_t> channel_message(Channel channel, std::span<const std::uint8_t> message);
std::vector<std::uint8_t> link_message(Tag tag, std::uint32_t value = 0);

struct Parsed {
  std::optional<Channel> channel;  // a channel's message ...
  std::span<const std::uint8_t> body;
  std::optional<Tag> tag;          // ... or one of the link's own, with its value
  std::uint32_t value = 0;
};
// Nothing for a message that is neither (an unknown tag, a link message of the wrong size).
std::optional<Parsed> parse_message(std::span<const std::uint8_t> message);

// The clock a Ping carries (milliseconds, wrapping), and the round trip once its Pong is back:
// the first sample, then a running average (a Pong that is no answer to ours changes nothing).
std::uint32_t ping_clock_ms();
int next_round_trip_ms(int previous, std::uint32_t pong_value);

// Close statuses: 4000 + reason for ours, 1000 (a plain close) is Closed, anything else Lost.
std::uint16_t close_status(CloseReason reason);
CloseReason close_reason(std::uint16_t status);

// What a frame of `payload` bytes takes on the wire: its header (and the mask a client's
// frames carry) with the payload.
std::size_t frame_bytes(std::size_t payload, bool masked);

}  // namespace engine::net::websocket
