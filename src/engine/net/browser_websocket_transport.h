// The browser build's client transport: one connection to a dedicated server's WebSocket port
// on the page's own WebSocket (emscripten's API), speaking the messages of
// websocket_messages.h. The browser calls back between frames; the events wait for `poll`.
// A page serves nobody: `listen` refuses.
#pragma once

#include <vector>

#include "engine/net/transport.h"

namespace engine::net {

class BrowserWebSocketTransport final : public Transport {
 public:
  BrowserWebSocketTransport() = default;
  ~BrowserWebSocketTransport() override;
  BrowserWebSocketTransport(const BrowserWebSocketTransport&) = delete;
  BrowserWebSocketTransport& operator=(const BrowserWebSocketTransport&) = delete;

  bool listen(std::uint16_t port, std::size_t max_peers) override;
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override {}  // the browser sends at once
  void close() override;
  int round_trip_ms(PeerId peer) const override;
  std::optional<os::Endpoint> remote_address(PeerId peer) const override;
  std::uint16_t port() const override { return 0; }
  TransportStats stats() const override { return stats_; }

  // The browser's callbacks (in the source file) hand over what happened here.
  void on_open();
  void on_message(std::span<const std::uint8_t> bytes, bool text);
  void on_close(std::uint16_t status);

 private:
  enum class State { Idle, Opening, AwaitingWelcome, Open };

  void send_frame(const std::vector<std::uint8_t>& frame);
  // Ends the connection at once: its Disconnected event (unless the caller ended it), the
  // socket let go.
  void end(CloseReason reason, bool tell);
  void check_times();

  static constexpr PeerId kServer = 1;
  int socket_ = 0;  // emscripten's handle; 0: none
  State state_ = State::Idle;
  os::Endpoint remote_;
  std::uint32_t code_ = 0;
  double began_ = 0, heard_ = 0, pinged_ = 0;
  int round_trip_ms_ = 0;
  std::vector<TransportEvent> events_;
  TransportStats stats_;
};

}  // namespace engine::net
