// The TURN relay's messages (RFC 8656 on STUN, RFC 8489): requests, indications and answers
// with their attributes, MESSAGE-INTEGRITY (HMAC-SHA1 under the long-term key) and FINGERPRINT
// (CRC-32), XOR-encoded addresses, and ChannelData frames. Plain encoding and decoding, every
// length checked; the client (turn_client.h) speaks through it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/os/ipv4.h"

namespace engine::net::turn {

inline constexpr std::uint32_t kMagicCookie = 0x2112A442;

enum class Method : std::uint16_t {
  Binding = 0x001,
  Allocate = 0x003,
  Refresh = 0x004,
  Send = 0x006,
  Data = 0x007,
  CreatePermission = 0x008,
  ChannelBind = 0x009,
};

enum class Class : std::uint8_t { Request = 0, Indication = 1, Success = 2, Error = 3 };

namespace attr {
inline constexpr std::uint16_t Username = 0x0006;
inline constexpr std::uint16_t MessageIntegrity = 0x0008;
inline constexpr std::uint16_t ErrorCode = 0x0009;
inline constexpr std::uint16_t ChannelNumber = 0x000C;
inline constexpr std::uint16_t Lifetime = 0x000D;
inline constexpr std::uint16_t XorPeerAddress = 0x0012;
inline constexpr std::uint16_t Data = 0x0013;
inline constexpr std::uint16_t Realm = 0x0014;
inline constexpr std::uint16_t Nonce = 0x0015;
inline constexpr std::uint16_t XorRelayedAddress = 0x0016;
inline constexpr std::uint16_t RequestedTransport = 0x0019;
inline constexpr std::uint16_t XorMappedAddress = 0x0020;
inline constexpr std::uint16_t Software = 0x8022;
inline constexpr std::uint16_t Fingerprint = 0x8028;
}  // namespace attr

using TransactionId = std::array<std::uint8_t, 12>;

struct Attribute {
  std::uint16_t type = 0;
  std::vector<std::uint8_t> value;
};

struct Message {
  Method method = Method::Binding;
  Class cls = Class::Request;
  TransactionId transaction{};
  std::vector<Attribute> attributes;

  const Attribute* find(std::uint16_t type) const;
  void add(std::uint16_t type, std::vector<std::uint8_t> value) { attributes.push_back({type, std::move(value)}); }
  void add_text(std::uint16_t type, std::string_view text) { add(type, {text.begin(), text.end()}); }
  void add_u32(std::uint16_t type, std::uint32_t value);
  void add_address(std::uint16_t type, const os::Endpoint& endpoint);  // XOR-encoded
  std::optional<std::string> text(std::uint16_t type) const;
  std::optional<std::uint32_t> u32(std::uint16_t type) const;
  std::optional<os::Endpoint> address(std::uint16_t type) const;  // an XOR-encoded IPv4 address
  // ERROR-CODE as class * 100 + number (401, 438, ...).
  std::optional<int> error_code() const;
};

// The long-term credential's key: MD5 of "username:realm:password".
std::array<std::uint8_t, 16> long_term_key(std::string_view username, std::string_view realm, std::string_view password);

// The message's bytes; with a key, MESSAGE-INTEGRITY over everything before it; then, when
// asked, FINGERPRINT.
std::vector<std::uint8_t> encode(const Message& message, std::span<const std::uint8_t> integrity_key = {},
                                 bool fingerprint = true);
// Nothing for bytes that are not one whole STUN message (a wrong cookie, a length that does not
// add up, an attribute past the end, a FINGERPRINT that does not match).
std::optional<Message> decode(std::span<const std::uint8_t> bytes);
// Whether the raw message's MESSAGE-INTEGRITY is right under `key` (false when it has none).
bool integrity_holds(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> key);

// Time-limited credentials from a secret shared with the relay (the relay's "REST API", coturn's
// use-auth-secret): the username is the expiry time (Unix seconds) and a name, the password the
// base64 of HMAC-SHA1(secret, username).
struct Credentials {
  std::string username;
  std::string password;
};
Credentials shared_secret_credentials(std::string_view secret, std::string_view name, std::int64_t expires_at);

// A new random transaction id.
TransactionId new_transaction();

// ChannelData: a channel number (0x4000-0x4FFF), a length and the data.
std::vector<std::uint8_t> channel_data(std::uint16_t channel, std::span<const std::uint8_t> data);
struct ChannelFrame {
  std::uint16_t channel = 0;
  std::span<const std::uint8_t> data;
};
std::optional<ChannelFrame> parse_channel_data(std::span<const std::uint8_t> bytes);

}  // namespace engine::net::turn
