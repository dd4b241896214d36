#include "engine/net/websocket_session.h"

#include <wslay/wslay.h>

#include <algorithm>
#include <new>
#include <random>

namespace engine::net::websocket {

struct Session::Callbacks {
  static ssize_t recv(wslay_event_context_ptr ctx, std::uint8_t* buf, std::size_t len, int, void* user) {
    auto& s = *static_cast<Session*>(user);
    if (s.input_.empty()) {
      wslay_event_set_error(ctx, WSLAY_ERR_WOULDBLOCK);
      return -1;
    }
    const std::size_t n = std::min(len, s.input_.size());
    std::copy_n(s.input_.begin(), n, buf);
    s.input_ = s.input_.subspan(n);
    return static_cast<ssize_t>(n);
  }

  static ssize_t send(wslay_event_context_ptr, const std::uint8_t* data, std::size_t len, int, void* user) {
    auto& s = *static_cast<Session*>(user);
    s.output_.insert(s.output_.end(), data, data + len);
    return static_cast<ssize_t>(len);
  }

  // A client masks what it sends with keys nobody can foresee.
  static int genmask(wslay_event_context_ptr, std::uint8_t* buf, std::size_t len, void*) {
    std::random_device source;
    for (std::size_t i = 0; i < len; ++i) buf[i] = static_cast<std::uint8_t>(source());
    return 0;
  }

  // A frame longer than a message may be is refused at its header, before its bytes come.
  static void frame_start(wslay_event_context_ptr ctx, const wslay_event_on_frame_recv_start_arg* arg, void* user) {
    auto& s = *static_cast<Session*>(user);
    if (arg->payload_length > s.max_message_bytes_) refuse(ctx, WSLAY_CODE_MESSAGE_TOO_BIG);
  }

  static void refuse(wslay_event_context_ptr ctx, std::uint16_t status) {
    wslay_event_queue_close(ctx, status, nullptr, 0);
    wslay_event_shutdown_read(ctx);
  }

  static void message(wslay_event_context_ptr ctx, const wslay_event_on_msg_recv_arg* arg, void* user) {
    auto& s = *static_cast<Session*>(user);
    if (arg->opcode == WSLAY_BINARY_FRAME) {
      s.messages_.emplace_back(arg->msg, arg->msg + arg->msg_length);
    } else if (arg->opcode == WSLAY_TEXT_FRAME) {
      // The game speaks binary only: text is no client of ours.
      refuse(ctx, WSLAY_CODE_UNSUPPORTED_DATA);
    }
    // Pings are answered and closes replied to by wslay itself.
  }
};

Session::Session(Role role, std::size_t max_message_bytes) : max_message_bytes_(max_message_bytes) {
  wslay_event_callbacks callbacks{};
  callbacks.recv_callback = Callbacks::recv;
  callbacks.send_callback = Callbacks::send;
  callbacks.genmask_callback = Callbacks::genmask;
  callbacks.on_frame_recv_start_callback = Callbacks::frame_start;
  callbacks.on_msg_recv_callback = Callbacks::message;
  const int r = role == Role::Server ? wslay_event_context_server_init(&ctx_, &callbacks, this)
                                     : wslay_event_context_client_init(&ctx_, &callbacks, this);
  if (r != 0) throw std::bad_alloc();
  wslay_event_config_set_max_recv_msg_length(ctx_, max_message_bytes);
}

Session::~Session() { wslay_event_context_free(ctx_); }

void Session::receive(std::span<const std::uint8_t> bytes) {
  input_ = bytes;
  // Reads until the bytes run out or reading ends (a close, a broken rule: the rest is
  // dropped). A frame that cannot be read at all (a length no frame has) is a broken rule
  // too; the close says so unless one is already on its way.
  if (wslay_event_get_read_enabled(ctx_) && wslay_event_recv(ctx_) != 0)
    Callbacks::refuse(ctx_, WSLAY_CODE_PROTOCOL_ERROR);
  input_ = {};
}

void Session::send(std::span<const std::uint8_t> message) {
  const wslay_event_msg msg{WSLAY_BINARY_FRAME, message.data(), message.size()};
  wslay_event_queue_msg(ctx_, &msg);  // refused once a close is queued: then nothing goes
}

void Session::close(std::uint16_t status) { wslay_event_queue_close(ctx_, status, nullptr, 0); }

std::vector<std::uint8_t>& Session::output() {
  if (wslay_event_get_write_enabled(ctx_)) wslay_event_send(ctx_);
  return output_;
}

std::size_t Session::queued_bytes() const { return wslay_event_get_queued_msg_length(ctx_); }

bool Session::close_received() const { return wslay_event_get_close_received(ctx_) != 0; }
std::uint16_t Session::status_received() const { return wslay_event_get_status_code_received(ctx_); }
bool Session::close_sent() const { return wslay_event_get_close_sent(ctx_) != 0; }
std::uint16_t Session::status_sent() const { return wslay_event_get_status_code_sent(ctx_); }
bool Session::reading_ended() const { return wslay_event_get_read_enabled(ctx_) == 0; }

}  // namespace engine::net::websocket
