// The relay's messages: RFC 5769's sample request checks HMAC-SHA1 and CRC-32 byte for byte;
// round trips of what the client sends; bad bytes refused.
#include <gtest/gtest.h>

#include "engine/net/turn_message.h"

namespace engine::net::turn {
namespace {

// Takes unsigned values so that the tables can be written as plain numbers without a cast on each;
// only the low 8 bits are kept.
std::vector<std::uint8_t> bytes(std::initializer_list<unsigned> list) {
  std::vector<std::uint8_t> out;
  for (unsigned b : list) out.push_back(std::uint8_t(b));
  return out;
}

// RFC 5769, 2.1: a sample request (short-term credentials: the key is the password).
const std::vector<std::uint8_t> kSampleRequest = bytes({
    0x00, 0x01, 0x00, 0x58, 0x21, 0x12, 0xa4, 0x42, 0xb7, 0xe7, 0xa7, 0x01, 0xbc, 0x34, 0xd6, 0x86, 0xfa, 0x87, 0xdf, 0xae,
    0x80, 0x22, 0x00, 0x10, 0x53, 0x54, 0x55, 0x4e, 0x20, 0x74, 0x65, 0x73, 0x74, 0x20, 0x63, 0x6c, 0x69, 0x65, 0x6e, 0x74,
    0x00, 0x24, 0x00, 0x04, 0x6e, 0x00, 0x01, 0xff, 0x80, 0x29, 0x00, 0x08, 0x93, 0x2f, 0xf9, 0xb1, 0x51, 0x26, 0x3b, 0x36,
    0x00, 0x06, 0x00, 0x09, 0x65, 0x76, 0x74, 0x6a, 0x3a, 0x68, 0x36, 0x76, 0x59, 0x20, 0x20, 0x20, 0x00, 0x08, 0x00, 0x14,
    0x9a, 0xea, 0xa7, 0x0c, 0xbf, 0xd8, 0xcb, 0x56, 0x78, 0x1e, 0xf2, 0xb5, 0xb2, 0xd3, 0xf2, 0x49, 0xc1, 0xb5, 0x71, 0xa2,
    0x80, 0x28, 0x00, 0x04, 0xe5, 0x7a, 0x3b, 0xcf,
});

// Two separate checks: decode() verifies the fingerprint without any key, while integrity_holds()
// needs the password.
TEST(TurnMessageTest, TheRfcSampleRequestDecodesWithItsIntegrityAndFingerprint) {
  const auto m = decode(kSampleRequest);
  ASSERT_TRUE(m) << "the fingerprint or the lengths did not check";
  EXPECT_EQ(m->method, Method::Binding);
  EXPECT_EQ(m->cls, Class::Request);
  // The attribute announces 9 bytes and is filled up to 12 with three 0x20 bytes; the text must
  // come back without them.
  EXPECT_EQ(m->text(attr::Username), "evtj:h6vY");
  const std::string password = "VOgYmcXo6WrTqBz/QlBxDz";
  EXPECT_TRUE(integrity_holds(kSampleRequest, std::span(reinterpret_cast<const std::uint8_t*>(password.data()), password.size())));
  // Differs from the right password only in the case of its last letter.
  const std::string wrong = "VOkJxbRl1RmTxUk/WvJxBT";
  EXPECT_FALSE(integrity_holds(kSampleRequest, std::span(reinterpret_cast<const std::uint8_t*>(wrong.data()), wrong.size())));
  // One bit changed breaks the fingerprint.
  auto broken = kSampleRequest;
  // Byte 30 lies inside the text of the first attribute (0x65 becomes 0x64), so every length still
  // fits and only a checksum can notice.
  broken[30] ^= 1;
  EXPECT_FALSE(decode(broken));
}

TEST(TurnMessageTest, WhatTheClientSendsRoundTrips) {
  Message m;
  m.method = Method::CreatePermission;
  m.transaction = new_transaction();
  m.add_address(attr::XorPeerAddress, {os::Ipv4Address{0x7F000005}, 28000});
  m.add_u32(attr::Lifetime, 600);
  m.add_text(attr::Username, "1700000000:host");
  m.add_text(attr::Realm, "ironcog");
  // The key is derived from user name, realm and password together, so the first two repeat the
  // attributes the message carries.
  const auto key = long_term_key("1700000000:host", "ironcog", "secret");
  const auto wire = encode(m, key);
  EXPECT_TRUE(integrity_holds(wire, key));
  const auto back = decode(wire);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->method, Method::CreatePermission);
  EXPECT_EQ(back->transaction, m.transaction);
  EXPECT_EQ(back->address(attr::XorPeerAddress)->to_string(), "127.0.0.5:28000");
  EXPECT_EQ(back->u32(attr::Lifetime), 600u);
  Message answer;
  answer.method = Method::Allocate;
  answer.cls = Class::Error;
  // The value holds two zero bytes, then the hundreds and the rest of the code: 4 * 100 + 1 = 401.
  // The reason text follows.
  answer.add(attr::ErrorCode, {0, 0, 4, 1, 'U', 'n', 'a', 'u', 't', 'h'});
  EXPECT_EQ(decode(encode(answer))->error_code(), 401);
  EXPECT_EQ(decode(encode(answer))->cls, Class::Error);

  // 4 bytes of header and 3 of data are padded to a multiple of four, hence 8; the parser must
  // give back the 3 without the padding.
  const auto frame = channel_data(0x4001, bytes({1, 2, 3}));
  EXPECT_EQ(frame.size(), 8u);
  const auto parsed = parse_channel_data(frame);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->channel, 0x4001);
  EXPECT_EQ(std::vector<std::uint8_t>(parsed->data.begin(), parsed->data.end()), bytes({1, 2, 3}));
}

TEST(TurnMessageTest, BadBytesAreRefused) {
  EXPECT_FALSE(decode(bytes({})));
  // The cookie ends in 0x43 where the valid messages have 0x42; the rest is a well-formed empty
  // request.
  EXPECT_FALSE(decode(bytes({0x00, 0x01, 0x00, 0x00, 0x21, 0x12, 0xa4, 0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));  // cookie
  // The header announces 8 bytes of attributes, but the message ends after its 20-byte header.
  EXPECT_FALSE(decode(bytes({0x00, 0x01, 0x00, 0x08, 0x21, 0x12, 0xa4, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));  // short
  // An attribute claiming more than the message holds.
  EXPECT_FALSE(decode(bytes({0x00, 0x01, 0x00, 0x04, 0x21, 0x12, 0xa4, 0x42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
                             0x06, 0x00, 0x40})));
  // Announces 9 bytes of data and brings 2.
  EXPECT_FALSE(parse_channel_data(bytes({0x40, 0x01, 0x00, 0x09, 1, 2})));
  // The length of 0 fits, so the refusal rests on the channel number: 0x3001 is below 0x4000,
  // where channels begin.
  EXPECT_FALSE(parse_channel_data(bytes({0x30, 0x01, 0x00, 0x00})));
}

}  // namespace
}  // namespace engine::net::turn
