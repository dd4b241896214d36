/*
 * Carries the game's messages over WebSocket on non-blocking TCP sockets, either as a server with
 * many connections or as a client with one. The work is done in the caller's own calls: when
 * `poll` has no event left to hand out, it accepts newcomers and gives each connection a turn that
 * reads, takes messages, checks the timeouts and writes. Incoming bytes fill the handshake's head
 * first and the Session afterwards; outgoing ones gather in `out` until the socket takes them.
 * `end` only marks a connection and lets go of its socket and session; `poll` erases the entry
 * after the turns.
 */
#include "engine/net/websocket_transport.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/log/log.h"
#include "engine/net/enet_transport.h"  // the bounds on strangers both backends hold to
#include "engine/net/websocket_handshake.h"
#include "engine/net/websocket_session.h"
#include "engine/os/loopback_only.h"
#include "engine/os/sockaddr.h"

namespace engine::net {
namespace {

// How much one poll reads from one connection (the kernel holds the rest back from a
// flooding sender), and how many connections it accepts.
constexpr std::size_t kReadBudgetBytes = 256 * 1024;
constexpr std::size_t kReadChunkBytes = 16 * 1024;
constexpr int kMostAcceptsPerPoll = 64;
// How long a closing connection waits for the other side's closing frame.
constexpr double kCloseLinger = 1.0;
// A refused handshake is logged at most this often (with the count of the others).
constexpr double kRefusalLogPeriod = 1.0;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

void set_no_delay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // small messages go at once
}

}  // namespace

// One peer from its first byte to its end. A server's connection goes from AwaitingRequest through
// AwaitingHello to Open, a client's from Connecting through RequestSent and AwaitingWelcome to
// Open; either may go to Closing or end on the way. `session` is null until the upgrade is
// accepted and again after `end`, so a refused request is in Closing without one.
struct WebSocketTransport::Connection {
  enum class State {
    Connecting,       // client: the TCP connection is being made
    RequestSent,      // client: the upgrade request is out, its answer awaited
    AwaitingRequest,  // server: reading the upgrade request
    AwaitingHello,    // server: upgraded, the client's hello awaited
    AwaitingWelcome,  // client: upgraded, the server's welcome awaited
    Open,
    Closing,          // the closing frame (or a refusal) is going out
  };

  PeerId id = 0;
  bool server_side = true;
  State state = State::AwaitingRequest;
  os::SocketFd fd;
  os::Endpoint remote;
  std::string head;            // the handshake's bytes so far
  std::string key;             // client: the key it sent
  std::uint32_t code = 0;      // client: what its hello carries
  std::unique_ptr<websocket::Session> session;
  std::vector<std::uint8_t> out;  // bytes for the socket, from `written` on
  std::size_t written = 0;
  // In seconds of the steady clock. `began` stays fixed, so the handshake and connect timeouts run
  // from it whatever arrives; `heard` moves with each read that brings bytes.
  double began = 0, heard = 0, pinged = 0, closing_since = 0;
  int round_trip_ms = 0;
  bool up = false;            // its Connected event was given
  bool told = false;          // its end needs no event (the caller ended it, or was told)
  bool ended = false;
  CloseReason closing_reason = CloseReason::Lost;

  // What the bounds on unfinished handshakes count. A connection leaves the count when its hello
  // is accepted, or as soon as it is being closed.
  bool in_handshake() const { return server_side && (state == State::AwaitingRequest || state == State::AwaitingHello); }
  // What the socket has not taken yet: the rest of `out`, and the messages the session has not
  // turned into frames.
  std::size_t backlog() const { return out.size() - written + (session ? session->queued_bytes() : 0); }
  void send_link(websocket::Tag tag, std::uint32_t value = 0) {
    if (session) session->send(websocket::link_message(tag, value));
  }
};

WebSocketTransport::WebSocketTransport() = default;

WebSocketTransport::~WebSocketTransport() { close(); }

// Level-triggered, as EPOLLET is not set: bytes left behind by the read budget keep the descriptor
// ready.
void WebSocketTransport::watch(int fd) {
  epoll_event e{};
  e.events = EPOLLIN;
  e.data.fd = fd;
  epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &e);
}

// Starts over as a server, dropping whatever this transport was doing before. On failure it is
// left closed.
bool WebSocketTransport::listen(std::uint16_t port, std::size_t max_peers) {
  close();
  epoll_ = os::SocketFd(epoll_create1(EPOLL_CLOEXEC));
  listener_ = os::SocketFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!epoll_ || !listener_) {
    log_error("cannot listen for WebSocket connections: " + std::string(std::strerror(errno)));
    close();
    return false;
  }
  // Lets a restarted server bind its port again while old connections on it are still in
  // TIME_WAIT.
  const int on = 1;
  setsockopt(listener_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // Under the loopback-only switch a server is reachable from this machine only.
  const sockaddr_in address =
      os::to_sockaddr({os::loopback_only() ? os::Ipv4Address::loopback() : os::Ipv4Address::any(), port});
  if (::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.get(), 64) != 0) {
    log_error("cannot listen for WebSocket connections on port " + std::to_string(port) + ": " + std::strerror(errno));
    close();
    return false;
  }
  // Asked back from the kernel, since port 0 lets it choose a free one.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  port_ = os::from_sockaddr(bound).port;
  max_peers_ = max_peers;
  watch(listener_.get());
  return true;
}

// Returns before the connection is made: the id only names the attempt, and its outcome comes from
// `poll` as a Connected or Disconnected event. `close` leaves `next_peer_` as it is, so a second
// attempt gets an id of its own and is not mistaken for the first.
std::optional<PeerId> WebSocketTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  close();
  if (!os::destination_allowed(server, "a connection")) return std::nullopt;
  epoll_ = os::SocketFd(epoll_create1(EPOLL_CLOEXEC));
  auto c = std::make_unique<Connection>();
  c->fd = os::SocketFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  const sockaddr_in address = os::to_sockaddr(server);
  // EINPROGRESS is the usual answer of a non-blocking connect; `service` finds out later how it
  // went.
  if (!epoll_ || !c->fd ||
      (::connect(c->fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS)) {
    log_error("cannot open a WebSocket connection to " + server.to_string() + ": " + std::strerror(errno));
    close();
    return std::nullopt;
  }
  set_no_delay(c->fd.get());
  c->server_side = false;
  c->state = Connection::State::Connecting;
  c->remote = server;
  c->key = websocket::new_key();
  c->code = code;
  c->began = c->heard = now_seconds();
  c->id = next_peer_++;
  watch(c->fd.get());
  const PeerId id = c->id;
  connections_[id] = std::move(c);
  return id;
}

// False means that the peer is unknown or not open, or the message too long. True does not promise
// delivery: the message is queued for the next write, or, if it is a snapshot for a peer that lags
// behind, dropped without being counted in the stats.
bool WebSocketTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  const auto it = connections_.find(peer);
  if (it == connections_.end() || it->second->state != Connection::State::Open || message.size() > kMaxMessageBytes)
    return false;
  Connection& c = *it->second;
  // A snapshot behind a pile of bytes would be old on arrival; the next one will do.
  if (delivery(channel) == Delivery::UnreliableSequenced && c.backlog() > kSnapshotBacklogBytes) return true;
  c.session->send(websocket::channel_message(channel, message));
  stats_.bytes_sent += message.size();
  ++stats_.messages_sent;
  return true;
}

// The caller asked for this end, so `told` holds back the Disconnected event. With a session the
// closing frame goes out first and the connection lingers in Closing; before the upgrade there is
// no frame to send, and it ends at once. A close already under way keeps its first reason.
void WebSocketTransport::disconnect(PeerId peer, CloseReason reason) {
  const auto it = connections_.find(peer);
  if (it == connections_.end() || it->second->ended) return;
  Connection& c = *it->second;
  c.told = true;
  if (c.state == Connection::State::Closing) return;
  if (c.session) begin_close(c, reason);
  else end(c, reason);
}

// Hands out one event per call and starts a new round only when the last round's events are used
// up, so a caller should go on until it gets nothing. Newcomers are accepted before the turns and
// so get their first turn in the same round.
std::optional<TransportEvent> WebSocketTransport::poll() {
  if (next_event_ >= events_.size()) {
    events_.clear();
    next_event_ = 0;
    const double now = now_seconds();
    if (listener_) accept_connections();
    for (auto& [id, c] : connections_) service(*c, now);
    // Not before the loop is over: a turn may end its connection, and erasing the entry there
    // would pull it from under the iteration.
    std::erase_if(connections_, [](const auto& entry) { return entry.second->ended; });
  }
  if (next_event_ >= events_.size()) return std::nullopt;
  return std::move(events_[next_event_++]);
}

// Sends what is queued without waiting for the next round. A connection that fails here is only
// marked; its entry goes in the next round of `poll`.
void WebSocketTransport::flush() {
  for (auto& [id, c] : connections_)
    if (!c->ended) write_to(*c);
}

void WebSocketTransport::close() {
  // Tell every peer at once, as far as the sockets take it; a peer that misses it notices
  // the silence.
  for (auto& [id, c] : connections_) {
    // Without a session there is no way to send a closing frame, and in Closing a frame or a
    // refusal is already on its way.
    if (c->ended || !c->session || c->state == Connection::State::Closing) continue;
    c->session->close(websocket::close_status(CloseReason::Closed));
    write_to(*c);
  }
  // The caller gets no Disconnected events for these peers. The events are cleared after the
  // writes above, as a failed write may have added one.
  connections_.clear();
  events_.clear();
  next_event_ = 0;
  listener_.reset();
  epoll_.reset();
  port_ = 0;
}

// 0 for an unknown peer, and until the first Pong is back.
int WebSocketTransport::round_trip_ms(PeerId peer) const {
  const auto it = connections_.find(peer);
  return it == connections_.end() ? 0 : it->second->round_trip_ms;
}

std::optional<os::Endpoint> WebSocketTransport::remote_address(PeerId peer) const {
  const auto it = connections_.find(peer);
  if (it == connections_.end()) return std::nullopt;
  return it->second->remote;
}

// ---- handshakes ---------------------------------------------------------------------------

void WebSocketTransport::log_refusal(const std::string& text) {
  const double now = now_seconds();
  // If five refusals follow within a second of a logged one, they are only counted, and the next
  // one logged later ends with "(and 5 more refused)".
  if (now - refusal_logged_ < kRefusalLogPeriod) {
    ++refusals_unlogged_;
    return;
  }
  log_info(text + (refusals_unlogged_ ? " (and " + std::to_string(refusals_unlogged_) + " more refused)" : ""));
  refusal_logged_ = now;
  refusals_unlogged_ = 0;
}

// Asked before the newcomer has an entry, so the counts are of the others. With a bound of 4 per
// address, the fifth unfinished connection from one address would be refused, however few there
// are in all. A refusal is logged here; the caller counts it.
bool WebSocketTransport::over_handshake_bounds(os::Ipv4Address from) {
  std::size_t total = 0, from_address = 0;
  for (const auto& [id, c] : connections_) {
    if (c->ended || !c->in_handshake()) continue;
    ++total;
    if (c->remote.address == from) ++from_address;
  }
  if (total < kMaxHandshakes && from_address < kMaxHandshakesPerAddress) return false;
  log_refusal("Refused a WebSocket connection from " + from.to_string() + ": " + std::to_string(from_address) +
              " unfinished from it, " + std::to_string(total) + " in all");
  return true;
}

void WebSocketTransport::accept_connections() {
  // A burst of callers cannot hold up the connections already here; those left over wait in the
  // kernel's queue for the next round.
  for (int i = 0; i < kMostAcceptsPerPoll; ++i) {
    sockaddr_in from{};
    socklen_t length = sizeof from;
    os::SocketFd fd(accept4(listener_.get(), reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      // ECONNABORTED means that a caller gave up while still in the queue, so the next one is
      // tried. Would-block means that the queue is empty; another error, such as too many open
      // files, would likely meet the next try too, so the round stops.
      if (!would_block(errno) && errno != EINTR && errno != ECONNABORTED)
        log_refusal("Could not take a WebSocket connection: " + std::string(std::strerror(errno)));
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const os::Endpoint remote = os::from_sockaddr(from);
    if (over_handshake_bounds(remote.address)) {
      ++stats_.refused_handshakes;
      continue;  // closed unanswered
    }
    set_no_delay(fd.get());
    auto c = std::make_unique<Connection>();
    c->fd = std::move(fd);
    c->remote = remote;
    c->began = c->heard = now_seconds();
    c->id = next_peer_++;
    watch(c->fd.get());
    // `std::move` is only a cast here: `c` gives up its pointer inside the assignment, after
    // `c->id` has been read for the key.
    connections_[c->id] = std::move(c);
  }
}

// For a request that failed before there was a session: the answer is plain HTTP and goes straight
// into `out`. `service` ends the connection once it is written, without an event, since it was not
// up. What the peer sends meanwhile is read and dropped.
void WebSocketTransport::refuse(Connection& c, int status, const std::string& why) {
  ++stats_.refused_handshakes;
  log_refusal("Refused a WebSocket connection from " + c.remote.to_string() + ": " + why);
  const std::string answer = websocket::refusal_response(status);
  c.out.insert(c.out.end(), answer.begin(), answer.end());
  c.state = Connection::State::Closing;
  c.closing_since = now_seconds();
}

// The handshake's head is in: the upgrade (the server's side) or its answer (the client's).
void WebSocketTransport::take_head(Connection& c, double now) {
  // Called again after each chunk until the blank line is there; a head that stays incomplete is
  // ended by the timeouts in `check_times`.
  const auto length = websocket::head_length(c.head);
  if (!length) {
    if (c.head.size() > websocket::kMaxHandshakeBytes) {
      if (c.server_side) refuse(c, 431, "its request head is too long");
      else end(c, CloseReason::Lost);
    }
    return;
  }
  // Both are copies, because `head` is emptied below while they are still needed. `rest` holds
  // what came in the same read after the blank line, which is already WebSocket frames.
  const std::string text = c.head.substr(0, *length);
  const std::string rest = c.head.substr(*length);
  c.head.clear();
  // The head is not used again, so its memory need not stay for the life of the connection.
  c.head.shrink_to_fit();
  if (c.server_side) {
    const websocket::UpgradeRequest request = websocket::read_upgrade_request(text);
    if (request.status != 0) return refuse(c, request.status, request.why);
    const std::string answer = websocket::upgrade_response(request.key);
    c.out.insert(c.out.end(), answer.begin(), answer.end());
    // One byte more than the longest message, for the channel byte in front of it.
    c.session = std::make_unique<websocket::Session>(websocket::Role::Server, kMaxMessageBytes + 1);
    c.state = Connection::State::AwaitingHello;
  } else {
    if (const auto wrong = websocket::check_upgrade_response(text, c.key)) {
      log_error("Could not open a WebSocket connection to " + c.remote.to_string() + ": " + *wrong);
      return end(c, CloseReason::Lost);
    }
    c.session = std::make_unique<websocket::Session>(websocket::Role::Client, kMaxMessageBytes + 1);
    c.state = Connection::State::AwaitingWelcome;
    // Only queued here; `write_to` sends it at the end of this same turn.
    c.send_link(websocket::Tag::Hello, c.code);
  }
  // Counts as a ping, so that the first real one comes a full period after the upgrade.
  c.pinged = now;
  // The messages completed here wait in the session until `take_messages`, later in this turn.
  if (!rest.empty()) c.session->receive(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
}

// ---- a connection's turn ------------------------------------------------------------------

void WebSocketTransport::service(Connection& c, double now) {
  if (c.ended) return;
  if (c.state == Connection::State::Connecting) {
    // A pending connect is decided once the socket turns writable, whether it worked or failed;
    // SO_ERROR tells which. The timeout of 0 makes this a glance, not a wait.
    pollfd p{c.fd.get(), POLLOUT, 0};
    if (::poll(&p, 1, 0) > 0) {
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(c.fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) return end(c, CloseReason::Lost);  // refused or unreachable: the attempt's outcome
      const std::string request = websocket::upgrade_request(c.remote.to_string(), c.key);
      c.out.insert(c.out.end(), request.begin(), request.end());
      c.state = Connection::State::RequestSent;
    }
  }
  // Reading comes before the timeouts, so bytes that waited in the kernel during a long pause
  // between polls count as heard before the silence is judged. Writing comes last and takes along
  // the answers made in this turn. Each step may end the connection, hence the checks between
  // them.
  if (c.state != Connection::State::Connecting) read_from(c, now);
  if (!c.ended) take_messages(c, now);
  if (!c.ended) check_times(c, now);
  if (!c.ended) write_to(c);
  if (c.ended || c.state != Connection::State::Closing) return;
  // A closing connection ends once its last bytes are out and the other side has closed too
  // (or has had its while).
  const bool other_done = !c.session || c.session->close_received() || c.session->reading_ended();
  // A refusal has no session to wait for and ends as soon as its bytes are written; a peer that
  // does not answer the closing frame is dropped after kCloseLinger.
  if ((c.backlog() == 0 && other_done) || now - c.closing_since > kCloseLinger) end(c, c.closing_reason);
}

void WebSocketTransport::read_from(Connection& c, double now) {
  std::uint8_t buffer[kReadChunkBytes];
  // The budget is looked at before each read, so a turn may go over it by just under one chunk.
  for (std::size_t taken = 0; taken < kReadBudgetBytes;) {
    const ssize_t n = ::recv(c.fd.get(), buffer, sizeof buffer, 0);
    if (n == 0) {
      // The other side closed its socket: as it said in its closing frame, if it sent one.
      const bool said = c.session && c.session->close_received();
      // A close already under way keeps the reason it began with.
      return end(c, c.state == Connection::State::Closing ? c.closing_reason
                    : said ? websocket::close_reason(c.session->status_received()) : CloseReason::Lost);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (would_block(errno)) return;
      return end(c, CloseReason::Lost);
    }
    taken += std::size_t(n);
    stats_.wire_bytes_received += std::size_t(n);
    c.heard = now;
    // The state is looked at again for each chunk: `take_head` may finish the handshake on one,
    // and the next then belongs to the session.
    if (c.state == Connection::State::AwaitingRequest || c.state == Connection::State::RequestSent) {
      c.head.append(reinterpret_cast<const char*>(buffer), std::size_t(n));
      take_head(c, now);
      if (c.ended) return;
    } else if (c.session) {
      c.session->receive(std::span(buffer, std::size_t(n)));
    }
  }
}

void WebSocketTransport::take_messages(Connection& c, double now) {
  if (!c.session) return;
  auto& messages = c.session->messages();
  while (!messages.empty() && c.state != Connection::State::Closing) {
    // Moved into a local because `parsed->body` points into it; popping the queue must not free
    // those bytes while they are in use.
    const std::vector<std::uint8_t> message = std::move(messages.front());
    messages.pop_front();
    const auto parsed = websocket::parse_message(message);
    // Channel messages count only once the connection is open, that is after the hello on the
    // server and after the welcome on the client.
    if (!parsed || (parsed->channel && c.state != Connection::State::Open)) {
      if (!c.up) ++stats_.refused_handshakes;
      log_refusal("Closed the WebSocket connection of " + c.remote.to_string() + ": a message out of place");
      return begin_close(c, CloseReason::Misbehaved);
    }
    if (parsed->tag) {
      on_link_message(c, *parsed, now);
      continue;
    }
    TransportEvent e;
    e.kind = TransportEvent::Kind::Received;
    e.peer = c.id;
    e.channel = *parsed->channel;
    // Copied, since `message` goes at the end of this pass while the event may wait for several
    // calls of `poll`.
    e.data.assign(parsed->body.begin(), parsed->body.end());
    stats_.bytes_received += e.data.size();
    ++stats_.messages_received;
    events_.push_back(std::move(e));
  }
  messages.clear();  // after a close nothing more is taken
  // A message handled above may have begun a close; its reason must not be replaced below.
  if (c.state == Connection::State::Closing) return;
  // Looked at after the messages, so those that came ahead of the closing frame are still
  // delivered. It must also come before `reading_ended`, which holds after an orderly close too
  // and would have it logged as a broken protocol.
  if (c.session->close_received()) {
    // The other side closed: wslay answers it; the end follows once that is out.
    c.state = Connection::State::Closing;
    c.closing_reason = websocket::close_reason(c.session->status_received());
    c.closing_since = now;
  } else if (c.session->reading_ended()) {
    // Its frames broke the protocol (unmasked, too long, text, reserved bits): wslay closes.
    if (!c.up) ++stats_.refused_handshakes;
    log_refusal("Closed the WebSocket connection of " + c.remote.to_string() + ": its frames broke the protocol (" +
                std::to_string(c.session->status_sent()) + ")");
    c.state = Connection::State::Closing;
    c.closing_reason = CloseReason::Lost;
    c.closing_since = now;
  }
}

void WebSocketTransport::on_link_message(Connection& c, const websocket::Parsed& m, double now) {
  using websocket::Tag;
  // For a hello or welcome sent to the wrong side or in the wrong state, such as a second hello on
  // an open connection.
  const auto out_of_place = [&] {
    if (!c.up) ++stats_.refused_handshakes;
    log_refusal("Closed the WebSocket connection of " + c.remote.to_string() + ": a message out of place");
    begin_close(c, CloseReason::Misbehaved);
  };
  switch (*m.tag) {
    case Tag::Hello: {
      if (!c.server_side || c.state != Connection::State::AwaitingHello) return out_of_place();
      // `c` is not up yet and does not count itself: with room for 8 and 8 up, this one is turned
      // away. A peer that was up and is still closing keeps its place until it ends.
      std::size_t open = 0;
      for (const auto& [id, other] : connections_) open += other->up && !other->ended;
      if (open >= max_peers_) {
        log_refusal("Refused a WebSocket connection from " + c.remote.to_string() + ": no room");
        c.told = true;
        return begin_close(c, CloseReason::ServerFull);
      }
      c.state = Connection::State::Open;
      c.up = true;
      // Queued before the caller can learn of the peer, so the welcome goes ahead of anything the
      // caller sends. A channel message arriving first would make the client close the connection
      // as misbehaving.
      c.send_link(Tag::Welcome);
      // The value is the code the client gave to `connect`.
      events_.push_back({TransportEvent::Kind::Connected, c.id, Channel::World, {}, m.value});
      return;
    }
    case Tag::Welcome:
      if (c.server_side || c.state != Connection::State::AwaitingWelcome) return out_of_place();
      c.state = Connection::State::Open;
      c.up = true;
      events_.push_back({TransportEvent::Kind::Connected, c.id, Channel::World, {}, 0});
      return;
    // The sender's own clock value goes back untouched, so the two clocks need not agree.
    case Tag::Ping:
      c.send_link(Tag::Pong, m.value);
      return;
    case Tag::Pong: {
      c.round_trip_ms = websocket::next_round_trip_ms(c.round_trip_ms, m.value);
      (void)now;
      return;
    }
  }
}

void WebSocketTransport::check_times(Connection& c, double now) {
  using State = Connection::State;
  // Measured from `began`, so a peer that sends its request a byte at a time gains nothing by it.
  // No event is given, as the connection was not up. The early return also keeps the server from
  // pinging before the hello.
  if (c.in_handshake()) {
    if (now - c.began > kHandshakeTimeout) {
      ++stats_.abandoned_handshakes;
      end(c, CloseReason::Lost);
    }
    return;
  }
  if (!c.server_side && c.state != State::Open && c.state != State::Closing) {
    if (now - c.began > kConnectTimeout) end(c, CloseReason::Lost);  // nobody answered in time
  } else if (c.state == State::Open && now - c.heard > kSilenceTimeout) {
    return end(c, CloseReason::Lost);
  }
  if (!c.ended && c.session && c.state != State::Closing && now - c.pinged >= websocket::kPingPeriod) {
    // Set to now instead of one period further on, so a long pause between polls leads to one ping
    // and not a row of them.
    c.pinged = now;
    c.send_link(websocket::Tag::Ping, websocket::ping_clock_ms());
  }
}

void WebSocketTransport::write_to(Connection& c) {
  if (c.session) {
    // Makes the session turn what it has queued into frames. They are copied behind what `out`
    // still holds, which keeps the stream in order, and cleared so that they are not sent twice.
    std::vector<std::uint8_t>& frames = c.session->output();
    c.out.insert(c.out.end(), frames.begin(), frames.end());
    frames.clear();
  }
  while (c.written < c.out.size()) {
    // MSG_NOSIGNAL turns a write to a broken connection into an error; otherwise SIGPIPE would end
    // the process by default.
    const ssize_t n = ::send(c.fd.get(), c.out.data() + c.written, c.out.size() - c.written, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (would_block(errno)) break;
      return end(c, c.state == Connection::State::Closing ? c.closing_reason : CloseReason::Lost);
    }
    c.written += std::size_t(n);
    stats_.wire_bytes_sent += std::size_t(n);
  }
  if (c.written == c.out.size()) {
    c.out.clear();
    c.written = 0;
  } else if (c.written > kSnapshotBacklogBytes) {
    // Erasing moves the unsent rest to the front, so it waits until enough has been written to be
    // worth it; until then `written` just marks the place.
    c.out.erase(c.out.begin(), c.out.begin() + static_cast<std::ptrdiff_t>(c.written));
    c.written = 0;
  }
  // Checked after writing, so only what the kernel would not take counts. This bounds the memory a
  // peer can tie up by not reading.
  if (c.backlog() > kMaxWaitingBytes) {
    log_info("Ended the WebSocket connection of " + c.remote.to_string() + ": it does not read what it is sent");
    end(c, CloseReason::Lost);
  }
}

// Needs a session. The reason goes to the peer as the frame's status and is kept for this side's
// own Disconnected event. From here on `take_messages` hands on nothing more, and `service` ends
// the connection.
void WebSocketTransport::begin_close(Connection& c, CloseReason reason) {
  c.session->close(websocket::close_status(reason));
  c.state = Connection::State::Closing;
  c.closing_reason = reason;
  c.closing_since = now_seconds();
}

// The first call decides the reason and later ones do nothing, so there is at most one
// Disconnected event. The session is gone afterwards: whoever calls this must return, or check
// `ended`, before using it again.
void WebSocketTransport::end(Connection& c, CloseReason reason) {
  if (c.ended) return;
  c.ended = true;
  // A client's attempt always ends with an event; a server's connection only once it was up.
  if (!c.told && (c.up || !c.server_side))
    events_.push_back({TransportEvent::Kind::Disconnected, c.id, Channel::World, {}, static_cast<std::uint32_t>(reason)});
  c.fd.reset();  // leaves the epoll set with it
  c.session.reset();
}

}  // namespace engine::net
