/*
 * Packs channel messages and the link's own messages into bytes, unpacks them again, and maps
 * close reasons to WebSocket statuses and back. The first byte settles the kind: below
 * kChannelCount it is a channel number, otherwise a Tag, and a u32 goes with each tag but Welcome,
 * low byte first. No state is kept here, so the running round trip belongs to the caller, as do
 * the bytes a parsed body points into.
 */
#include "engine/net/websocket_messages.h"

#include <algorithm>
#include <chrono>

namespace engine::net::websocket {
namespace {

constexpr std::uint16_t kFirstOwnStatus = 4000;
constexpr std::uint16_t kNormalClosure = 1000;
constexpr std::uint32_t kMostReason = static_cast<std::uint32_t>(CloseReason::JoinTimedOut);

}  // namespace

std::vector<std::uint8_t> channel_message(Channel channel, std::span<const std::uint8_t> message) {
  std::vector<std::uint8_t> out;
  out.reserve(message.size() + 1);
  out.push_back(static_cast<std::uint8_t>(channel));
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

std::vector<std::uint8_t> link_message(Tag tag, std::uint32_t value) {
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(tag)};
  if (tag == Tag::Welcome) return out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  return out;
}

std::optional<Parsed> parse_message(std::span<const std::uint8_t> message) {
  if (message.empty()) return std::nullopt;
  const std::uint8_t first = message[0];
  Parsed p;
  if (first < kChannelCount) {
    p.channel = static_cast<Channel>(first);
    // A view, not a copy: it is good only as long as the bytes of `message` are.
    p.body = message.subspan(1);
    return p;
  }
  switch (static_cast<Tag>(first)) {
    case Tag::Welcome:
      if (message.size() != 1) return std::nullopt;
      p.tag = Tag::Welcome;
      return p;
    case Tag::Hello:
    case Tag::Ping:
    case Tag::Pong:
      if (message.size() != 5) return std::nullopt;
      p.tag = static_cast<Tag>(first);
      // The bytes 10 27 00 00 (hex) give 0x2710, which is 10000.
      for (int i = 0; i < 4; ++i) p.value |= std::uint32_t(message[1 + i]) << (8 * i);
      return p;
  }
  return std::nullopt;
}

std::uint32_t ping_clock_ms() {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

int next_round_trip_ms(int previous, std::uint32_t pong_value) {
  // Unsigned subtraction survives the clock's wrap: sent at 0xFFFFFFF0 and back at 0x10 gives 32.
  const int sample = static_cast<int>(ping_clock_ms() - pong_value);
  if (sample < 0 || sample > 60000) return previous;  // not one of ours
  // With 100 before and a sample of 60: (300 + 60) / 4 = 90.
  return previous == 0 ? std::max(1, sample) : (3 * previous + sample) / 4;
}

std::uint16_t close_status(CloseReason reason) {
  return static_cast<std::uint16_t>(kFirstOwnStatus + static_cast<std::uint32_t>(reason));
}

CloseReason close_reason(std::uint16_t status) {
  if (status == kNormalClosure) return CloseReason::Closed;
  // 4000 itself is reason 0; a number past kMostReason falls through to Lost instead of becoming
  // an enum value without a name.
  if (status >= kFirstOwnStatus && std::uint32_t(status - kFirstOwnStatus) <= kMostReason)
    return static_cast<CloseReason>(status - kFirstOwnStatus);
  return CloseReason::Lost;
}

std::size_t frame_bytes(std::size_t payload, bool masked) {
  // An unmasked payload of 200 takes 2 + 2 + 200 = 204 bytes.
  const std::size_t length_bytes = payload < 126 ? 0 : payload <= 0xFFFF ? 2 : 8;
  return 2 + length_bytes + (masked ? 4 : 0) + payload;
}

}  // namespace engine::net::websocket
