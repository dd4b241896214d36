// The HTTP exchange that opens a WebSocket connection (the upgrade request and its 101
// answer), read and written as plain text with every bound a stranger could push: the head
// is at most kMaxHandshakeBytes, and anything but a well-formed upgrade to the game's own
// subprotocol is refused with a status that says why.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::net::websocket {

// The subprotocol both ends name (a browser sends it as Sec-WebSocket-Protocol); a peer that
// does not is no game client.
inline constexpr std::string_view kSubprotocol = "ironcog";
// The longest request or answer head, up to and with its blank line.
inline constexpr std::size_t kMaxHandshakeBytes = 4096;

// Where the head of a message ends (just past "\r\n\r\n"), or nothing while it is incomplete.
std::optional<std::size_t> head_length(std::string_view bytes);

// What the server makes of an upgrade request's head: the client's key, or the status and
// reason it is refused with.
struct UpgradeRequest {
  std::string key;   // Sec-WebSocket-Key, as sent
  int status = 0;    // 0: accepted; else the HTTP status of the refusal (400, 404, 405, 426)
  std::string why;   // for the log
};
UpgradeRequest read_upgrade_request(std::string_view head);

// The server's answers: the switch to the WebSocket protocol, or a refusal that closes.
std::string upgrade_response(std::string_view key);
std::string refusal_response(int status);

// The value of Sec-WebSocket-Accept for a key.
std::string accept_value(std::string_view key);
// A fresh key (16 random bytes, base64).
std::string new_key();

// The client's side: its request, and whether the server's answer accepts it (nothing, or
// why not).
std::string upgrade_request(std::string_view host, std::string_view key);
std::optional<std::string> check_upgrade_response(std::string_view head, std::string_view key);

}  // namespace engine::net::websocket
