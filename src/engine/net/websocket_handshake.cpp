/*
 * Builds and checks both sides of the WebSocket opening handshake as plain text, leaving the
 * reading and sending to the caller. A server finds the end of the head with `head_length`, passes
 * the head to `read_upgrade_request` and replies with `upgrade_response` or `refusal_response`. A
 * client makes a key with `new_key`, sends it in `upgrade_request` and must keep it for
 * `check_upgrade_response`. Both readers go through `split_head` and `field`, so the two sides
 * follow the same rules for header fields.
 */
#include "engine/net/websocket_handshake.h"

#include <nettle/base64.h>
#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>
#include <vector>

namespace engine::net::websocket {
namespace {

// The fixed text every server appends to the client's key before hashing it.
constexpr std::string_view kAcceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Sizes are compared first because `std::equal` takes no end for `b`. The casts matter too:
// `tolower` is undefined for a negative `char`.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// A head's lines after the first: its header fields, names as sent.
struct Head {
  // These are views into the caller's text, which must outlive the `Head`. The fields mean
  // something only when `ok` is true, as a bad line ends the split halfway.
  std::string_view start_line;
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  bool ok = false;
};

Head split_head(std::string_view head) {
  Head h;
  if (head.size() > kMaxHandshakeBytes || head.size() < 4 || head.substr(head.size() - 4) != "\r\n\r\n") return h;
  // The last field keeps its own line end, so each search for "\r\n" below finds one and `end` is
  // a real position. A bare "\r\n\r\n" gives an empty start line and no fields, which the callers
  // then turn down by its start line.
  head.remove_suffix(2);  // the blank line's own end
  std::size_t at = head.find("\r\n");
  h.start_line = head.substr(0, at);
  for (at += 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    // An empty line in the middle has no colon and is refused by the first test, before `front()`
    // could be called on it.
    const std::size_t colon = line.find(':');
    // No folded lines, no field without a name.
    if (colon == std::string_view::npos || colon == 0 || line.front() == ' ' || line.front() == '\t') return h;
    // The value is trimmed but the name is not, so "Upgrade :" does not count as the field
    // "upgrade".
    h.fields.emplace_back(line.substr(0, colon), trimmed(line.substr(colon + 1)));
  }
  h.ok = true;
  return h;
}

// The field's value (the fields of that name joined by commas, as HTTP reads repeats).
std::optional<std::string> field(const Head& h, std::string_view name) {
  // Absent and empty stay distinct. Joining also makes repeats of a single-valued field fail
  // later: two versions read "13,13", and two keys make 49 characters instead of 24.
  std::optional<std::string> value;
  for (const auto& [n, v] : h.fields) {
    if (!same_letters(n, name)) continue;
    value = value ? *value + "," + std::string(v) : std::string(v);
  }
  return value;
}

// Does a comma-separated list hold `token` (in any case)?
bool lists(std::string_view list, std::string_view token) {
  while (!list.empty()) {
    // Whole items are compared, so "keep-alive, Upgrade" holds "upgrade" but "upgrades" does not.
    // For the last item `comma` is npos and `substr` takes the rest.
    const std::size_t comma = list.find(',');
    if (same_letters(trimmed(list.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

std::string base64(const std::uint8_t* data, std::size_t size) {
  // Sized exactly, as the raw encoder adds no terminator: 16 bytes give 24 characters, 20 give 28.
  std::string out(BASE64_ENCODE_RAW_LENGTH(size), '\0');
  base64_encode_raw(out.data(), size, data);
  return out;
}

// A key is base64 of exactly 16 bytes.
bool valid_key(std::string_view key) {
  // Fixing the size first also bounds what is decoded into `out`. It is not enough alone: 24
  // characters without "==" at the end decode to 18 bytes, which the length test refuses.
  if (key.size() != 24) return false;
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  std::array<std::uint8_t, BASE64_DECODE_LENGTH(24)> out{};
  std::size_t length = out.size();
  return base64_decode_update(&ctx, &length, out.data(), key.size(), key.data()) == 1 &&
         base64_decode_final(&ctx) == 1 && length == 16;
}

// A refusal has an empty key and a nonzero status; an accepted request has its key and status 0.
UpgradeRequest refused(int status, std::string why) { return {"", status, std::move(why)}; }

const char* reason_phrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 426: return "Upgrade Required";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

}  // namespace

std::optional<std::size_t> head_length(std::string_view bytes) {
  const std::size_t end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  // Counts the blank line, as `split_head` wants it at the end. Bytes past this length are not
  // part of the head, and no value means more must be read.
  return end + 4;
}

UpgradeRequest read_upgrade_request(std::string_view text) {
  const Head h = split_head(text);
  if (!h.ok) return refused(400, "not an HTTP request head");
  const std::string_view line = h.start_line;
  // Cuts at the first and the last space: in "GET / HTTP/1.1" these are 3 and 5, leaving "/"
  // between them. Extra spaces end up in the path and so give 404.
  const std::size_t space = line.find(' '), last = line.rfind(' ');
  if (space == std::string_view::npos || space == last) return refused(400, "not an HTTP request line");
  if (line.substr(last + 1) != "HTTP/1.1") return refused(400, "not HTTP/1.1");
  if (line.substr(0, space) != "GET") return refused(405, "not a GET");
  if (line.substr(space + 1, last - space - 1) != "/") return refused(404, "no such path");
  const auto upgrade = field(h, "upgrade"), connection = field(h, "connection");
  if (!upgrade || !lists(*upgrade, "websocket") || !connection || !lists(*connection, "upgrade"))
    return refused(426, "not a WebSocket upgrade");
  // An absent field compares unequal to any text, so a missing version is refused here as well.
  if (field(h, "sec-websocket-version") != "13") return refused(426, "not WebSocket version 13");
  const auto key = field(h, "sec-websocket-key");
  if (!key || !valid_key(*key)) return refused(400, "no valid Sec-WebSocket-Key");
  const auto protocols = field(h, "sec-websocket-protocol");
  // The client may offer several subprotocols; one match is enough, and `upgrade_response` names
  // that one.
  if (!protocols || !lists(*protocols, kSubprotocol)) return refused(400, "not the game's subprotocol");
  return {*key, 0, ""};
}

std::string accept_value(std::string_view key) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  // The hash takes the key's base64 text as sent, not the 16 bytes it stands for.
  sha1_update(&ctx, key.size(), reinterpret_cast<const std::uint8_t*>(key.data()));
  sha1_update(&ctx, kAcceptSuffix.size(), reinterpret_cast<const std::uint8_t*>(kAcceptSuffix.data()));
  std::array<std::uint8_t, SHA1_DIGEST_SIZE> digest{};
  sha1_digest(&ctx, digest.size(), digest.data());
  return base64(digest.data(), digest.size());
}

std::string upgrade_response(std::string_view key) {
  // Meant for a key that `read_upgrade_request` accepted: it names the subprotocol without
  // checking that it was offered.
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         accept_value(key) + "\r\nSec-WebSocket-Protocol: " + std::string(kSubprotocol) + "\r\n\r\n";
}

std::string refusal_response(int status) {
  std::string r = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  // Tells the client which version would be accepted.
  if (status == 426) r += "Sec-WebSocket-Version: 13\r\n";
  return r + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

std::string new_key() {
  std::random_device source;
  std::array<std::uint8_t, 16> bytes{};
  // Keeps the low byte of each draw. Every connection needs a new key, or an old answer would
  // match again.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(source());
  return base64(bytes.data(), bytes.size());
}

std::string upgrade_request(std::string_view host, std::string_view key) {
  // Carries all the fields that `read_upgrade_request` demands.
  return "GET / HTTP/1.1\r\nHost: " + std::string(host) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: " +
         std::string(key) + "\r\nSec-WebSocket-Protocol: " + std::string(kSubprotocol) + "\r\n\r\n";
}

// The result is the reason for failure, so no value means success.
std::optional<std::string> check_upgrade_response(std::string_view text, std::string_view key) {
  const Head h = split_head(text);
  if (!h.ok) return "not an HTTP answer";
  // The space after 101 is part of the comparison, so a longer number does not pass; the reason
  // phrase after it is free.
  if (h.start_line.substr(0, 13) != "HTTP/1.1 101 ") return "the server answered " + std::string(h.start_line);
  const auto upgrade = field(h, "upgrade"), connection = field(h, "connection");
  if (!upgrade || !lists(*upgrade, "websocket") || !connection || !lists(*connection, "upgrade"))
    return "the server did not switch to WebSocket";
  // Compared exactly, since base64 depends on case; a missing field fails too.
  if (field(h, "sec-websocket-accept") != accept_value(key)) return "the server's Sec-WebSocket-Accept is wrong";
  // Equality rather than `lists`, because the server has to choose one subprotocol, not send back
  // a list.
  if (field(h, "sec-websocket-protocol") != kSubprotocol) return "the server speaks another subprotocol";
  return std::nullopt;
}

}  // namespace engine::net::websocket
