#include "engine/net/browser_websocket_transport.h"

#include <emscripten/websocket.h>

#include <chrono>
#include <string>

#include "engine/log/log.h"
#include "engine/net/enet_transport.h"  // the largest message, the same on every backend
#include "engine/net/websocket_messages.h"
#include "engine/os/loopback_only.h"

namespace engine::net {
namespace {

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

BrowserWebSocketTransport& transport_of(void* user) { return *static_cast<BrowserWebSocketTransport*>(user); }

EM_BOOL opened(int, const EmscriptenWebSocketOpenEvent*, void* user) {
  transport_of(user).on_open();
  return EM_TRUE;
}

EM_BOOL message_arrived(int, const EmscriptenWebSocketMessageEvent* e, void* user) {
  transport_of(user).on_message(std::span<const std::uint8_t>(e->data, e->numBytes), e->isText);
  return EM_TRUE;
}

EM_BOOL closed(int, const EmscriptenWebSocketCloseEvent* e, void* user) {
  transport_of(user).on_close(e->code);
  return EM_TRUE;
}

// An error is followed by the close event, which tells the outcome.
EM_BOOL failed(int, const EmscriptenWebSocketErrorEvent*, void*) { return EM_TRUE; }

}  // namespace

BrowserWebSocketTransport::~BrowserWebSocketTransport() { close(); }

bool BrowserWebSocketTransport::listen(std::uint16_t, std::size_t) {
  log_error("A page cannot serve a match: host from the desktop game or a dedicated server");
  return false;
}

std::optional<PeerId> BrowserWebSocketTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  close();
  if (!os::destination_allowed(server, "a connection")) return std::nullopt;
  const std::string url = "ws://" + server.to_string() + "/";
  const std::string protocol = "ironcog";  // the server's subprotocol (websocket_handshake.h)
  EmscriptenWebSocketCreateAttributes attributes;
  emscripten_websocket_init_create_attributes(&attributes);
  attributes.url = url.c_str();
  attributes.protocols = protocol.c_str();
  attributes.createOnMainThread = EM_TRUE;
  const EMSCRIPTEN_WEBSOCKET_T socket = emscripten_websocket_new(&attributes);
  if (socket <= 0) {
    log_error("Could not open a WebSocket connection to " + server.to_string());
    return std::nullopt;
  }
  socket_ = socket;
  emscripten_websocket_set_onopen_callback(socket_, this, opened);
  emscripten_websocket_set_onmessage_callback(socket_, this, message_arrived);
  emscripten_websocket_set_onerror_callback(socket_, this, failed);
  emscripten_websocket_set_onclose_callback(socket_, this, closed);
  state_ = State::Opening;
  remote_ = server;
  code_ = code;
  began_ = heard_ = now_seconds();
  round_trip_ms_ = 0;
  return kServer;
}

bool BrowserWebSocketTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  if (peer != kServer || state_ != State::Open || message.size() > kMaxMessageBytes) return false;
  send_frame(websocket::channel_message(channel, message));
  stats_.bytes_sent += message.size();
  ++stats_.messages_sent;
  return true;
}

void BrowserWebSocketTransport::send_frame(const std::vector<std::uint8_t>& frame) {
  emscripten_websocket_send_binary(socket_, const_cast<std::uint8_t*>(frame.data()), static_cast<std::uint32_t>(frame.size()));
  stats_.wire_bytes_sent += websocket::frame_bytes(frame.size(), /*masked=*/true);
}

void BrowserWebSocketTransport::disconnect(PeerId peer, CloseReason reason) {
  if (peer != kServer || state_ == State::Idle) return;
  if (socket_) emscripten_websocket_close(socket_, websocket::close_status(reason), nullptr);
  end(reason, /*tell=*/false);
}

std::optional<TransportEvent> BrowserWebSocketTransport::poll() {
  if (events_.empty()) check_times();
  if (events_.empty()) return std::nullopt;
  TransportEvent e = std::move(events_.front());
  events_.erase(events_.begin());
  return e;
}

void BrowserWebSocketTransport::close() {
  if (socket_ && state_ != State::Idle) emscripten_websocket_close(socket_, websocket::close_status(CloseReason::Closed), nullptr);
  end(CloseReason::Closed, /*tell=*/false);
  events_.clear();
}

int BrowserWebSocketTransport::round_trip_ms(PeerId peer) const { return peer == kServer ? round_trip_ms_ : 0; }

std::optional<os::Endpoint> BrowserWebSocketTransport::remote_address(PeerId peer) const {
  if (peer != kServer || state_ == State::Idle) return std::nullopt;
  return remote_;
}

void BrowserWebSocketTransport::on_open() {
  if (state_ != State::Opening) return;
  state_ = State::AwaitingWelcome;
  heard_ = pinged_ = now_seconds();
  send_frame(websocket::link_message(websocket::Tag::Hello, code_));
}

void BrowserWebSocketTransport::on_message(std::span<const std::uint8_t> bytes, bool text) {
  if (state_ != State::AwaitingWelcome && state_ != State::Open) return;
  heard_ = now_seconds();
  stats_.wire_bytes_received += websocket::frame_bytes(bytes.size(), /*masked=*/false);
  const auto parsed = text ? std::nullopt : websocket::parse_message(bytes);
  if (!parsed || (parsed->channel && state_ != State::Open)) {
    log_error("Closed the WebSocket connection to " + remote_.to_string() + ": a message out of place");
    emscripten_websocket_close(socket_, websocket::close_status(CloseReason::Misbehaved), nullptr);
    return end(CloseReason::Misbehaved, /*tell=*/true);
  }
  if (parsed->channel) {
    TransportEvent e;
    e.kind = TransportEvent::Kind::Received;
    e.peer = kServer;
    e.channel = *parsed->channel;
    e.data.assign(parsed->body.begin(), parsed->body.end());
    stats_.bytes_received += e.data.size();
    ++stats_.messages_received;
    events_.push_back(std::move(e));
    return;
  }
  switch (*parsed->tag) {
    case websocket::Tag::Welcome:
      if (state_ != State::AwaitingWelcome) break;
      state_ = State::Open;
      events_.push_back({TransportEvent::Kind::Connected, kServer, Channel::World, {}, 0});
      break;
    case websocket::Tag::Ping:
      send_frame(websocket::link_message(websocket::Tag::Pong, parsed->value));
      break;
    case websocket::Tag::Pong: {
      round_trip_ms_ = websocket::next_round_trip_ms(round_trip_ms_, parsed->value);
      break;
    }
    case websocket::Tag::Hello: break;  // a client's; the server sends none
  }
}

void BrowserWebSocketTransport::on_close(std::uint16_t status) {
  if (state_ == State::Idle) return;
  // Refused or unreachable before it opened: the attempt ends as Lost, as the browser tells no more.
  end(state_ == State::Opening ? CloseReason::Lost : websocket::close_reason(status), /*tell=*/true);
}

void BrowserWebSocketTransport::check_times() {
  if (state_ == State::Idle) return;
  const double now = now_seconds();
  if (state_ != State::Open) {
    if (now - began_ > kConnectTimeout) {
      emscripten_websocket_close(socket_, websocket::close_status(CloseReason::Lost), nullptr);
      end(CloseReason::Lost, /*tell=*/true);
    }
    return;
  }
  if (now - heard_ > kSilenceTimeout) {
    emscripten_websocket_close(socket_, websocket::close_status(CloseReason::Lost), nullptr);
    return end(CloseReason::Lost, /*tell=*/true);
  }
  // Heard by the server while there is nothing else to say, and the round trip measured.
  if (now - pinged_ >= websocket::kPingPeriod) {
    pinged_ = now;
    send_frame(websocket::link_message(websocket::Tag::Ping, websocket::ping_clock_ms()));
  }
}

void BrowserWebSocketTransport::end(CloseReason reason, bool tell) {
  if (state_ == State::Idle) return;
  state_ = State::Idle;
  if (tell) events_.push_back({TransportEvent::Kind::Disconnected, kServer, Channel::World, {}, static_cast<std::uint32_t>(reason)});
  if (socket_) emscripten_websocket_delete(socket_);
  socket_ = 0;
}

}  // namespace engine::net
