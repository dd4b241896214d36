// The WebSocket link without sockets: the opening handshake read strictly, frames of every
// length class through wslay in both roles and in any slicing, the rules a stranger's frames
// are held to, and the game's own messages on the link.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/net/websocket_handshake.h"
#include "engine/net/websocket_messages.h"
#include "engine/net/websocket_session.h"

namespace websocket_framing_tests {

using engine::net::Channel;
using engine::net::CloseReason;
using namespace engine::net::websocket;
using engine::net::websocket::Tag;
using engine::net::websocket::Role;
using engine::net::websocket::Session;

// The handshake tests share this key. The expected accept value below is computed from it, so
// changing one means changing the other.
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";

// Every entry in `fields` must end with its own CRLF, because the last CRLF added here is the
// blank line that ends the head.
std::string request_with(const std::string& start_line, const std::string& fields) {
  return start_line + "\r\nHost: 127.0.0.1:28001\r\n" + fields + "\r\n";
}
// Connection and Sec-WebSocket-Protocol are lists on purpose: the reader has to find its token
// beside others. The cases below cut whole lines out by their exact text, so a change here must be
// made there too.
const std::string kGoodFields = std::string("Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n") +
                                "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " + kKey +
                                "\r\nSec-WebSocket-Protocol: chat, ironcog\r\nOrigin: http://127.0.0.1:8080\r\n";

// The accept value is the SHA-1 of the key joined to the protocol's fixed GUID, in base64.
// Checking a known pair catches a mistake that a round trip through our own two ends would hide.
TEST(WebSocketHandshake, TheAcceptValueIsTheStandardOne) {
  EXPECT_EQ(accept_value(kKey), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, UpgradeRequestsAreReadStrictly) {
  // A status of 0 means the upgrade is accepted; anything else is the HTTP status of the refusal.
  struct Case {
    std::string head;
    int status;
  };
  const std::string good = request_with("GET / HTTP/1.1", kGoodFields);
  // The line must match to its CRLF. If it is not found, erase throws std::out_of_range, so a
  // stale case fails instead of quietly testing the good request.
  auto without = [&](const std::string& line) {
    std::string fields = kGoodFields;
    fields.erase(fields.find(line), line.size());
    return request_with("GET / HTTP/1.1", fields);
  };
  // Most cases spoil the good request in one way. The second is accepted: names and tokens match
  // in any letter case, and Origin may be absent.
  const std::vector<Case> cases = {
      {good, 0},
      {request_with("GET / HTTP/1.1", "upgrade: WebSocket\r\nconnection: upgrade\r\nsec-websocket-version: 13\r\n"
                                      "sec-websocket-key: " + std::string(kKey) + "\r\nsec-websocket-protocol: ironcog\r\n"), 0},
      {request_with("POST / HTTP/1.1", kGoodFields), 405},
      {request_with("GET /admin HTTP/1.1", kGoodFields), 404},
      {request_with("GET / HTTP/1.0", kGoodFields), 400},
      {without("Upgrade: websocket\r\n"), 426},
      {without("Connection: keep-alive, Upgrade\r\n"), 426},
      {without("Sec-WebSocket-Protocol: chat, ironcog\r\n"), 400},
      {without(std::string("Sec-WebSocket-Key: ") + kKey + "\r\n"), 400},
      {request_with("GET / HTTP/1.1", kGoodFields + "Sec-WebSocket-Key: AAAA\r\n"), 400},  // two keys
      {request_with("GET / HTTP/1.1", "Sec-WebSocket-Version: 8\r\n" + kGoodFields), 426},
      {"GET / HTTP/1.1\r\nUpgrade: websocket\r\n  folded\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n: no name\r\n\r\n", 400},
      {"GET / HTTP/1.1\r\n", 400},                                                    // no blank line
      {request_with("GET / HTTP/1.1", kGoodFields + "X-Pad: " + std::string(4100, 'a') + "\r\n"), 400},
      {"", 400},
  };
  for (const Case& c : cases) {
    const UpgradeRequest r = read_upgrade_request(c.head);
    EXPECT_EQ(r.status, c.status) << c.head.substr(0, 200) << "\n" << r.why;
    if (c.status == 0) EXPECT_EQ(r.key, kKey);
    else EXPECT_FALSE(r.why.empty());
  }
}

TEST(WebSocketHandshake, TheClientAcceptsOnlyTheRightAnswer) {
  // Sixteen bytes in base64 make 24 characters: six groups of four, the last one padded.
  const std::string key = new_key();
  EXPECT_EQ(key.size(), 24u);
  EXPECT_NE(key, new_key());
  EXPECT_EQ(read_upgrade_request(upgrade_request("127.0.0.1:28001", key)).status, 0);
  // The check returns nothing for a right answer and a value for a wrong one, so EXPECT_TRUE below
  // means refused.
  EXPECT_EQ(check_upgrade_response(upgrade_response(key), key), std::nullopt);
  EXPECT_TRUE(check_upgrade_response(upgrade_response(new_key()), key));  // another key's answer
  EXPECT_TRUE(check_upgrade_response(refusal_response(426), key));
  EXPECT_NE(refusal_response(426).find("Sec-WebSocket-Version: 13\r\n"), std::string::npos);
  // The count takes in the blank line, 14 + 4 = 18, and leaves out "rest", which already belongs
  // to what follows the head. Without a blank line there is no length yet.
  EXPECT_EQ(head_length("HTTP/1.1 101 x\r\n\r\nrest"), 18u);
  EXPECT_EQ(head_length("HTTP/1.1 101 x\r\n"), std::nullopt);
}

// The bytes run 3, 10, 17 and on, wrapping at 256 (index 36 gives 255, index 37 gives 6), so a
// lost or shifted byte shows up in a comparison.
std::vector<std::uint8_t> filled(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return v;
}

// Moves what `from` has to send into `to`, `slice` bytes at a time.
void carry(Session& from, Session& to, std::size_t slice) {
  std::vector<std::uint8_t> bytes = std::move(from.output());
  // A moved-from vector has no promised content; clearing it ensures the same bytes are not
  // carried twice.
  from.output().clear();
  // The last piece may be short: 10 bytes at a slice of 7 go as 7 and 3. A slice of 0 would never
  // end.
  for (std::size_t at = 0; at < bytes.size(); at += slice)
    to.receive(std::span(bytes).subspan(at, std::min(slice, bytes.size() - at)));
}

TEST(WebSocketSession, MessagesOfEveryLengthClassArriveWholeInOrderHoweverTheBytesAreCut) {
  // The sizes sit on both sides of each change in the length field: 125 is the last to fit in the
  // second byte, 126 to 65535 take two more bytes, and 65536 up takes eight.
  const std::vector<std::size_t> sizes = {0, 1, 125, 126, 65535, 65536, 70000};
  // One byte at a time cuts inside every header, while 100000 delivers several frames in one call.
  for (std::size_t slice : {std::size_t(1), std::size_t(7), std::size_t(100000)}) {
    Session client(Role::Client, 100000), server(Role::Server, 100000);
    for (std::size_t n : sizes) client.send(filled(n));
    carry(client, server, slice);
    for (std::size_t n : sizes) server.send(filled(n));
    carry(server, client, slice);
    for (Session* s : {&server, &client}) {
      // This has to be an ASSERT, since front() on an empty queue is undefined.
      ASSERT_EQ(s->messages().size(), sizes.size()) << "slice " << slice;
      for (std::size_t n : sizes) {
        EXPECT_EQ(s->messages().front(), filled(n));
        s->messages().pop_front();
      }
      EXPECT_FALSE(s->reading_ended());
    }
  }
}

TEST(WebSocketSession, AClosingFrameCarriesItsStatusAndIsAnswered) {
  Session client(Role::Client, 1000), server(Role::Server, 1000);
  server.close(close_status(CloseReason::ServerFull));
  carry(server, client, 1000);
  EXPECT_TRUE(client.close_received());
  EXPECT_EQ(close_reason(client.status_received()), CloseReason::ServerFull);
  carry(client, server, 1000);  // wslay answers the close by itself
  EXPECT_TRUE(server.close_received());
  EXPECT_TRUE(server.reading_ended());
}

// A server's view of raw frames a stranger sends: what it closes with, if anything.
std::uint16_t server_verdict(const std::vector<std::uint8_t>& frame) {
  Session server(Role::Server, 1000);
  server.receive(frame);
  server.output();
  return server.close_sent() ? server.status_sent() : 0;
}

TEST(WebSocketSession, AStrangersFramesAreHeldToTheRules) {
  const std::vector<std::uint8_t> mask = {1, 2, 3, 4};
  // The size shares a byte with the mask bit, so payloads must stay at 125 bytes or fewer; 126 and
  // 127 would announce a longer length field. With this mask {1, 2, 3} is sent as {0, 0, 0}, and a
  // fifth byte would use mask[0] again.
  auto masked = [&](std::uint8_t first, std::vector<std::uint8_t> payload) {
    std::vector<std::uint8_t> f = {first, static_cast<std::uint8_t>(0x80 | payload.size()), mask[0], mask[1], mask[2], mask[3]};
    for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(payload[i] ^ mask[i % 4]);
    return f;
  };
  EXPECT_EQ(server_verdict(masked(0x82, {1, 2, 3})), 0);               // a masked binary message
  EXPECT_EQ(server_verdict({0x82, 0x03, 1, 2, 3}), 1002);               // unmasked
  EXPECT_EQ(server_verdict(masked(0x81, {'h', 'i'})), 1003);            // text
  EXPECT_EQ(server_verdict(masked(0xC2, {1})), 1002);                   // a reserved bit
  EXPECT_EQ(server_verdict(masked(0x83, {1})), 1002);                   // an unknown opcode
  // 4096 bytes over a bound of 1000: refused at their first byte.
  EXPECT_EQ(server_verdict({0x82, 0xFE, 0x10, 0x00, 1, 2, 3, 4, 0}), 1009);
  // A length with its top bit set is no frame at all: closed (wslay's close carries no status).
  EXPECT_NE(server_verdict({0x82, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0}), 0);
  // Fragments that add up to more than the bound are refused as one message.
  std::vector<std::uint8_t> parts = masked(0x02, std::vector<std::uint8_t>(100, 9));
  // No frame here sets the final bit, so the message never completes. The first 100 bytes and nine
  // more fragments reach 1000; the tenth makes 1100 and breaks the bound.
  for (int i = 0; i < 12; ++i) {
    const auto more = masked(0x00, std::vector<std::uint8_t>(100, 9));
    parts.insert(parts.end(), more.begin(), more.end());
  }
  EXPECT_EQ(server_verdict(parts), 1009);

  // A ping is answered with its pong, and nothing else is taken from it.
  Session server(Role::Server, 1000);
  server.receive(masked(0x89, {'p'}));
  const std::vector<std::uint8_t> pong = server.output();
  // Two header bytes and one of payload: a server does not mask, so 'p' can be read as it is.
  ASSERT_EQ(pong.size(), 3u);
  EXPECT_EQ(pong[0], 0x8A);
  EXPECT_EQ(pong[2], 'p');
  EXPECT_TRUE(server.messages().empty());
}

TEST(WebSocketMessages, TheLinksMessagesReadBackAndStrangeOnesAreRefused) {
  const std::vector<std::uint8_t> body = {5, 6, 7};
  const std::vector<std::uint8_t> message = channel_message(Channel::Snapshots, body);
  const auto m = parse_message(message);
  ASSERT_TRUE(m && m->channel);
  EXPECT_EQ(*m->channel, Channel::Snapshots);
  EXPECT_EQ(std::vector<std::uint8_t>(m->body.begin(), m->body.end()), body);
  for (Tag tag : {Tag::Hello, Tag::Ping, Tag::Pong}) {
    // The four bytes of the value all differ, so one lost or swapped between writing and reading
    // would show.
    const std::vector<std::uint8_t> link = link_message(tag, 0xDEADBEEF);
    const auto l = parse_message(link);
    ASSERT_TRUE(l && l->tag);
    EXPECT_EQ(*l->tag, tag);
    EXPECT_EQ(l->value, 0xDEADBEEFu);
  }
  EXPECT_TRUE(parse_message(link_message(Tag::Welcome)));
  for (const std::vector<std::uint8_t>& bad : std::vector<std::vector<std::uint8_t>>{
           {}, {4}, {0x7F, 1}, {0x80, 1, 2}, {0x81, 0}, {0x82, 1, 2, 3, 4, 5}, {0xFF}}) {
    // The empty message has no first byte to print, hence the -1.
    EXPECT_FALSE(parse_message(bad)) << int(bad.empty() ? -1 : bad[0]);
  }
  EXPECT_EQ(close_reason(close_status(CloseReason::Misbehaved)), CloseReason::Misbehaved);
  // A normal closure maps to Closed; 1006 and a status the game does not use both count as Lost.
  EXPECT_EQ(close_reason(1000), CloseReason::Closed);
  EXPECT_EQ(close_reason(1006), CloseReason::Lost);
  EXPECT_EQ(close_reason(4999), CloseReason::Lost);
  // Header sizes by hand: 125 + 2 = 127; 126 + 2 + 2 for the length + 4 for the mask = 134; 65536
  // + 2 + 8 = 65546.
  EXPECT_EQ(frame_bytes(125, false), 127u);
  EXPECT_EQ(frame_bytes(126, true), 134u);
  EXPECT_EQ(frame_bytes(65536, false), 65546u);
}

}  // namespace websocket_framing_tests
