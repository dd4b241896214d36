/*
 * Converts between `Message` and STUN bytes, high byte first, and wraps data in ChannelData
 * frames. `encode` writes the header and attributes, then the optional integrity and fingerprint,
 * setting the header's length anew before each because both checks cover that field. `decode`
 * verifies the framing and the fingerprint but not the integrity, which needs a key and the
 * original bytes: a caller passes those to `integrity_holds`. The key comes from `long_term_key`,
 * and the functions keep no state apart from the random generator behind `new_transaction`.
 */
#include "engine/net/turn_message.h"

#include <nettle/base64.h>
#include <nettle/hmac.h>
#include <nettle/md5.h>
#include <zlib.h>

#include <random>

namespace engine::net::turn {

namespace {

// Type (2), length (2), cookie (4) and transaction id (12). The length field counts what follows
// these 20 bytes.
constexpr std::size_t kHeader = 20;
constexpr std::uint32_t kFingerprintXor = 0x5354554E;

void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, std::uint16_t(v >> 16));
  put16(out, std::uint16_t(v));
}
// Neither reader checks the range: the caller must already know that 2 or 4 bytes exist at `at`.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint16_t(b[at] << 8 | b[at + 1]); }
std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t(get16(b, at)) << 16 | get16(b, at + 2);
}
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v >> 8);
  b[at + 1] = std::uint8_t(v);
}

// The message type: the method's bits with the class's two bits between them.
std::uint16_t message_type(Method method, Class cls) {
  // The class bits land at positions 4 and 8, and the method's bits spread around them. Allocate
  // (0x003) with Success (2) gives 0x0103; ChannelBind (0x009) with Error (3) gives 0x0119.
  const auto m = static_cast<std::uint16_t>(method);
  const auto c = static_cast<std::uint16_t>(cls);
  return std::uint16_t((m & 0x000F) | ((m & 0x0070) << 1) | ((m & 0x0F80) << 2) | ((c & 1) << 4) | ((c & 2) << 7));
}

void put_attribute(std::vector<std::uint8_t>& out, std::uint16_t type, std::span<const std::uint8_t> value) {
  put16(out, type);
  // The length leaves out the padding: a 5-byte value is written with length 5 but takes 4 + 5 + 3
  // = 12 bytes. Padding by the size of `out` works because the header and every earlier attribute
  // end on a multiple of 4.
  put16(out, std::uint16_t(value.size()));
  out.insert(out.end(), value.begin(), value.end());
  while (out.size() % 4) out.push_back(0);
}

std::array<std::uint8_t, 20> hmac_sha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> data) {
  hmac_sha1_ctx ctx;
  hmac_sha1_set_key(&ctx, key.size(), key.data());
  hmac_sha1_update(&ctx, data.size(), data.data());
  std::array<std::uint8_t, 20> out{};
  hmac_sha1_digest(&ctx, out.size(), out.data());
  return out;
}

std::uint32_t crc32_of(std::span<const std::uint8_t> data) {
  return static_cast<std::uint32_t>(::crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

}  // namespace

// The first attribute of a type wins. The pointer goes into `attributes`, so adding another
// attribute may invalidate it.
const Attribute* Message::find(std::uint16_t type) const {
  for (const Attribute& a : attributes)
    if (a.type == type) return &a;
  return nullptr;
}

void Message::add_u32(std::uint16_t type, std::uint32_t value) {
  std::vector<std::uint8_t> v;
  put32(v, value);
  add(type, std::move(v));
}

void Message::add_address(std::uint16_t type, const os::Endpoint& endpoint) {
  std::vector<std::uint8_t> v{0, 0x01};  // IPv4
  // The port is XORed with the cookie's upper half, 0x2112: port 3478 (0x0D96) is sent as 0x2C84.
  // `address` undoes it with the same XOR.
  put16(v, std::uint16_t(endpoint.port ^ (kMagicCookie >> 16)));
  put32(v, endpoint.address.value ^ kMagicCookie);
  add(type, std::move(v));
}

std::optional<std::string> Message::text(std::uint16_t type) const {
  const Attribute* a = find(type);
  if (!a) return std::nullopt;
  return std::string(a->value.begin(), a->value.end());
}

std::optional<std::uint32_t> Message::u32(std::uint16_t type) const {
  const Attribute* a = find(type);
  // A value of the wrong size reads as absent, so a caller's default applies to it too.
  if (!a || a->value.size() != 4) return std::nullopt;
  return get32(a->value, 0);
}

std::optional<os::Endpoint> Message::address(std::uint16_t type) const {
  const Attribute* a = find(type);
  // Byte 1 is the address family. An IPv6 address, with family 2 and 20 bytes, yields nothing
  // here.
  if (!a || a->value.size() != 8 || a->value[1] != 0x01) return std::nullopt;
  return os::Endpoint{os::Ipv4Address{get32(a->value, 4) ^ kMagicCookie},
                      std::uint16_t(get16(a->value, 2) ^ (kMagicCookie >> 16))};
}

std::optional<int> Message::error_code() const {
  const Attribute* a = find(attr::ErrorCode);
  if (!a || a->value.size() < 4) return std::nullopt;
  // The first two bytes are reserved and the reason text after the fourth is ignored. Bytes 4 and
  // 38 give 438.
  return (a->value[2] & 0x07) * 100 + a->value[3];
}

std::array<std::uint8_t, 16> long_term_key(std::string_view username, std::string_view realm, std::string_view password) {
  // The realm is part of the hash, so the key cannot be made before the relay has named its realm,
  // and must be made again if that changes.
  const std::string text = std::string(username) + ":" + std::string(realm) + ":" + std::string(password);
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
  std::array<std::uint8_t, 16> out{};
  md5_digest(&ctx, out.size(), out.data());
  return out;
}

std::vector<std::uint8_t> encode(const Message& message, std::span<const std::uint8_t> integrity_key, bool fingerprint) {
  std::vector<std::uint8_t> out;
  put16(out, message_type(message.method, message.cls));
  // A placeholder, filled in below once the size is known.
  put16(out, 0);
  put32(out, kMagicCookie);
  out.insert(out.end(), message.transaction.begin(), message.transaction.end());
  for (const Attribute& a : message.attributes) put_attribute(out, a.type, a.value);
  if (!integrity_key.empty()) {
    // The length counts the integrity attribute itself while the HMAC is taken.
    set16(out, 2, std::uint16_t(out.size() - kHeader + 24));
    // The 24 added to the length is the attribute's 4-byte header and its 20-byte MAC. With one
    // 4-byte attribute `out` is 28 bytes here and the length reads 8 + 24 = 32.
    const auto mac = hmac_sha1(integrity_key, out);
    put_attribute(out, attr::MessageIntegrity, mac);
  }
  if (fingerprint) {
    // Comes after the integrity because the CRC covers that as well. The 8 is a 4-byte header and
    // the CRC: in the same example `out` is now 52 bytes and the length becomes 32 + 8 = 40.
    set16(out, 2, std::uint16_t(out.size() - kHeader + 8));
    std::vector<std::uint8_t> value;
    put32(value, crc32_of(out) ^ kFingerprintXor);
    put_attribute(out, attr::Fingerprint, value);
  }
  set16(out, 2, std::uint16_t(out.size() - kHeader));
  return out;
}

std::optional<Message> decode(std::span<const std::uint8_t> bytes) {
  // The size test must stay first, as the reads after it rely on it. The top two bits of a STUN
  // message are zero.
  if (bytes.size() < kHeader || (bytes[0] & 0xC0) != 0 || get32(bytes, 4) != kMagicCookie) return std::nullopt;
  const std::size_t length = get16(bytes, 2);
  // The datagram must be exactly one message: trailing bytes are refused just as missing ones are.
  if (length % 4 != 0 || kHeader + length != bytes.size()) return std::nullopt;
  const std::uint16_t type = get16(bytes, 0);
  Message m;
  // The reverse of `message_type`: 0x0103 gives method 0x003 and class 2. A method without an
  // enumerator passes through as its number, for the caller to ignore.
  m.method = Method(std::uint16_t((type & 0x000F) | ((type & 0x00E0) >> 1) | ((type & 0x3E00) >> 2)));
  m.cls = Class(std::uint8_t(((type >> 4) & 1) | ((type >> 7) & 2)));
  std::copy(bytes.begin() + 8, bytes.begin() + 20, m.transaction.begin());
  for (std::size_t at = kHeader; at < bytes.size();) {
    if (at + 4 > bytes.size()) return std::nullopt;
    const std::uint16_t t = get16(bytes, at);
    const std::size_t n = get16(bytes, at + 2);
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    const std::size_t padded = (n + 3) & ~std::size_t(3);
    if (at + 4 + padded > bytes.size()) return std::nullopt;
    // The received length already counts this attribute, as it did when the sender took the CRC,
    // so the bytes are hashed unchanged. A message without a fingerprint is accepted.
    if (t == attr::Fingerprint) {
      // The last attribute, over everything before it.
      if (n != 4 || at + 8 != bytes.size() || get32(bytes, at + 4) != (crc32_of(bytes.subspan(0, at)) ^ kFingerprintXor))
        return std::nullopt;
    }
    // The value is copied without its padding, so the message can outlive the datagram. Unknown
    // types are kept.
    m.attributes.push_back({t, {bytes.begin() + std::ptrdiff_t(at + 4), bytes.begin() + std::ptrdiff_t(at + 4 + n)}});
    at += 4 + padded;
  }
  return m;
}

bool integrity_holds(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> key) {
  if (bytes.size() < kHeader) return false;
  for (std::size_t at = kHeader; at + 4 <= bytes.size();) {
    const std::uint16_t t = get16(bytes, at);
    const std::size_t n = get16(bytes, at + 2);
    if (t == attr::MessageIntegrity) {
      if (n != 20 || at + 24 > bytes.size()) return false;
      std::vector<std::uint8_t> covered(bytes.begin(), bytes.begin() + std::ptrdiff_t(at));
      // Restores the length the sender had while signing, which did not count a fingerprint added
      // later. With the integrity at offset 28, a received 40 goes back to 28 - 20 + 24 = 32.
      set16(covered, 2, std::uint16_t(at - kHeader + 24));
      const auto mac = hmac_sha1(key, covered);
      return std::equal(mac.begin(), mac.end(), bytes.begin() + std::ptrdiff_t(at + 4));
    }
    at += 4 + ((n + 3) & ~std::size_t(3));
  }
  return false;
}

Credentials shared_secret_credentials(std::string_view secret, std::string_view name, std::int64_t expires_at) {
  Credentials c;
  // The expiry leads the username and the password is a MAC of the whole, so changing either part
  // calls for a new password.
  c.username = std::to_string(expires_at) + ":" + std::string(name);
  const auto mac = hmac_sha1({reinterpret_cast<const std::uint8_t*>(secret.data()), secret.size()},
                             {reinterpret_cast<const std::uint8_t*>(c.username.data()), c.username.size()});
  // 20 bytes make 28 characters. The raw encoder writes no terminator, so the string is sized
  // exactly.
  c.password.resize(BASE64_ENCODE_RAW_LENGTH(mac.size()));
  base64_encode_raw(reinterpret_cast<char*>(c.password.data()), mac.size(), mac.data());
  return c;
}

TransactionId new_transaction() {
  // One generator per thread, seeded at that thread's first call, so threads share no state and
  // need no lock.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  TransactionId id{};
  for (auto& b : id) b = std::uint8_t(random());
  return id;
}

std::vector<std::uint8_t> channel_data(std::uint16_t channel, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> out;
  out.reserve(4 + data.size() + 3);
  put16(out, channel);
  // Counts the data without the padding: 5 bytes are sent with length 5 in a 12-byte frame.
  put16(out, std::uint16_t(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  while (out.size() % 4) out.push_back(0);  // padded over UDP too, as coturn expects
  return out;
}

std::optional<ChannelFrame> parse_channel_data(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint16_t channel = get16(bytes, 0);
  const std::size_t n = get16(bytes, 2);
  // Bytes beyond the stated length are allowed, since the sender may have padded the frame. The
  // result is a view into `bytes`, so it must be used or copied while the datagram lives.
  if (channel < 0x4000 || channel > 0x4FFF || 4 + n > bytes.size()) return std::nullopt;
  return ChannelFrame{channel, bytes.subspan(4, n)};
}

}  // namespace engine::net::turn
