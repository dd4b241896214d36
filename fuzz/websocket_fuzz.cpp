// Feeds random bytes to what a dedicated server reads from a stranger on its WebSocket port:
// the opening handshake's head (bounded, then read as an upgrade request), then the frames of
// the connection (wslay, held to the server's rules) cut at random places, and each message
// they complete read as one of the game's. Nothing may crash, hang or leak, and no message
// may come out larger than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/log/log.h"
#include "engine/net/enet_transport.h"
#include "engine/net/websocket_handshake.h"
#include "engine/net/websocket_messages.h"
#include "engine/net/websocket_session.h"

namespace ws = engine::net::websocket;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    engine::log_set_stderr(false);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  // The first byte cuts the frames into pieces of 1 to 256 bytes.
  const std::size_t piece = std::size_t(data[0]) + 1;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());

  std::size_t frames_from = 0;
  if (const auto head = ws::head_length(text.substr(0, ws::kMaxHandshakeBytes))) {
    const ws::UpgradeRequest request = ws::read_upgrade_request(text.substr(0, *head));
    if (request.status == 0 && request.key.empty()) std::abort();  // an accepted upgrade names its key
    if (request.status == 0) (void)ws::upgrade_response(request.key);
    frames_from = *head;
  }

  ws::Session session(ws::Role::Server, engine::net::kMaxMessageBytes + 1);
  for (std::size_t at = frames_from; at < input.size() && !session.reading_ended(); at += piece) {
    session.receive(input.subspan(at, std::min(piece, input.size() - at)));
    for (const auto& message : session.messages()) {
      if (message.size() > engine::net::kMaxMessageBytes + 1) std::abort();
      (void)ws::parse_message(message);
    }
    session.messages().clear();
    session.output().clear();
  }
  return 0;
}
