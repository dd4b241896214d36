/*
 * Drives one relay allocation as a polled state machine. `start` queues the Allocate request;
 * `service` then drains the socket, resends what is unanswered and sends the renewals that are
 * due. Requests wait in `pending_` under their transaction id until `handle` matches an answer and
 * `answered` applies it, which may queue the request again under a new nonce. What peers send
 * lands in `inbox_` for `receive`, and `send_to` needs both the Allocated state and an earlier
 * `permit` for the peer's address. Time comes in as `now`, so callers must use one clock
 * throughout.
 */
#include "engine/net/turn_client.h"

#include "engine/log/log.h"
#include "engine/os/loopback_only.h"

namespace engine::net {

namespace {

constexpr int kMostTries = 7;                 // 0.5 s doubling: about 30 s before giving up
// Renewing at 240 s leaves 60 s for resends, and the last copy of a request goes out about 31.5 s
// after the first.
constexpr double kPermissionRenew = 240;      // permissions last 300 s
constexpr double kChannelRenew = 300;         // channels last 600 s
// The protocol number (17 is UDP) sits in the attribute's first byte, with three reserved zero
// bytes after it: 0x11000000.
constexpr std::uint32_t kUdpTransport = 17u << 24;

std::uint32_t requested_lifetime() { return 600; }

}  // namespace

bool TurnClient::start(const os::Endpoint& relay, turn::Credentials credentials, double now) {
  // Has to run before `relay_` is overwritten, because `close` may still send to the old relay.
  close();
  relay_ = relay;
  credentials_ = std::move(credentials);
  error_.clear();
  if (!os::destination_allowed(relay, "TURN")) {
    fail("the relay " + relay.to_string() + " is refused");
    return false;
  }
  // Under the loopback-only switch the socket stays on loopback too.
  const os::Ipv4Address local = os::loopback_only() ? os::Ipv4Address::loopback() : os::Ipv4Address::any();
  if (!socket_.open({local, 0})) {
    fail(socket_.error());
    return false;
  }
  state_ = State::Allocating;
  turn::Message allocate;
  allocate.method = turn::Method::Allocate;
  allocate.add_u32(turn::attr::RequestedTransport, kUdpTransport);
  allocate.add_u32(turn::attr::Lifetime, requested_lifetime());
  send_request(Purpose::Allocate, allocate, now);
  return true;
}

void TurnClient::close() {
  if (state_ == State::Allocated && socket_.is_open()) {
    turn::Message refresh = signed_request(turn::Method::Refresh);
    refresh.add_u32(turn::attr::Lifetime, 0);
    refresh.transaction = turn::new_transaction();
    socket_.send_to(relay_, turn::encode(refresh, key_));
  }
  socket_.close();
  pending_.clear();
  permissions_.clear();
  channels_.clear();
  channel_peers_.clear();
  inbox_.clear();
  relayed_.reset();
  mapped_.reset();
  // A failure outlives `close`, so the owner can shut down and still read the state and `error()`;
  // the next `start` replaces both.
  if (state_ != State::Failed) state_ = State::Idle;
}

// Records the failure and no more: the socket and the pending requests stay until `close`.
// Renewals and `send_to` stop by themselves, as both test for Allocated.
void TurnClient::fail(std::string why) {
  error_ = std::move(why);
  state_ = State::Failed;
}

// A request with the long-term credential's attributes (signed at encoding).
turn::Message TurnClient::signed_request(turn::Method method) const {
  turn::Message m;
  m.method = method;
  return m;
}

void TurnClient::send_request(Purpose purpose, turn::Message message, double now, os::Endpoint peer, std::uint16_t channel) {
  message.transaction = turn::new_transaction();
  Pending p{purpose, std::move(message), now, 0.5, 1, peer, channel};
  transmit(p);
  // The key refers into `p` while `p` is being moved. A transaction id is a plain byte array,
  // which a move merely copies, so the key stays right.
  pending_.emplace(p.message.transaction, std::move(p));
}

void TurnClient::transmit(const Pending& p) {
  if (realm_.empty()) {  // the first Allocate goes without credentials, to learn the realm and nonce
    socket_.send_to(relay_, turn::encode(p.message));
    return;
  }
  // The credentials go on a copy. The stored request keeps none, so a resend picks up the current
  // nonce and does not carry two sets, while its transaction id stays the same and an answer to
  // any copy matches.
  turn::Message m = p.message;
  m.add_text(turn::attr::Username, credentials_.username);
  m.add_text(turn::attr::Realm, realm_);
  m.add_text(turn::attr::Nonce, nonce_);
  socket_.send_to(relay_, turn::encode(m, key_));
}

void TurnClient::service(double now) {
  if (!socket_.is_open()) return;
  // Receiving comes first, so an answer already waiting cancels its retransmission below. The cap
  // bounds one call under heavy traffic; the rest stays in the socket for the next call.
  for (int i = 0; i < 256; ++i) {
    auto d = socket_.receive();
    if (!d) break;
    if (d->sender == relay_) handle(d->data, now);  // anything else is not the relay's
  }
  // Retransmissions, and giving up.
  for (auto it = pending_.begin(); it != pending_.end();) {
    Pending& p = it->second;
    if (now - p.sent_at < p.wait) {
      ++it;
      continue;
    }
    // With waits of 0.5, 1, 2, 4, 8, 16 and 32 s, the seven copies leave at 0, 0.5, 1.5, 3.5, 7.5,
    // 15.5 and 31.5 s, and the request is dropped at 63.5 s. Infrequent `service` calls stretch
    // this, as a call resends a request at most once.
    if (p.tries >= kMostTries) {
      // Copied out because `p` refers into the entry that the next line erases.
      const Purpose purpose = p.purpose;
      it = pending_.erase(it);
      if (purpose == Purpose::Allocate || purpose == Purpose::Refresh) fail("the relay " + relay_.to_string() + " does not answer");
      continue;
    }
    ++p.tries;
    p.sent_at = now;
    p.wait *= 2;
    transmit(p);
    ++it;
  }
  // A permission asked for before the allocation has waited in the map with its time already due.
  // It goes out below in the same call that received the Allocate answer.
  if (state_ != State::Allocated) return;
  if (now >= refresh_at_) {
    refresh_at_ = now + lifetime_;  // until the answer sets it
    turn::Message refresh = signed_request(turn::Method::Refresh);
    refresh.add_u32(turn::attr::Lifetime, requested_lifetime());
    send_request(Purpose::Refresh, refresh, now);
  }
  for (auto& [address, renew_at] : permissions_) {
    if (now < renew_at) continue;
    // Moved on before any answer comes, or every later call would queue another request. Loss is
    // covered by the resends from `pending_`.
    renew_at = now + kPermissionRenew;
    turn::Message m = signed_request(turn::Method::CreatePermission);
    // A permission covers an address with all its ports, so the port is left 0.
    m.add_address(turn::attr::XorPeerAddress, {os::Ipv4Address{address}, 0});
    send_request(Purpose::Permission, m, now);
  }
  for (auto& [peer, channel] : channels_) {
    if (now < channel.renew_at) continue;
    channel.renew_at = now + kChannelRenew;
    turn::Message m = signed_request(turn::Method::ChannelBind);
    // The number takes the upper half of the value and the lower half is reserved: channel 0x4001
    // becomes 0x40010000.
    m.add_u32(turn::attr::ChannelNumber, std::uint32_t(channel.number) << 16);
    const os::Endpoint to{os::Ipv4Address{peer.first}, peer.second};
    m.add_address(turn::attr::XorPeerAddress, to);
    send_request(Purpose::ChannelBind, m, now, to, channel.number);
  }
}

void TurnClient::handle(std::span<const std::uint8_t> datagram, double now) {
  // The two formats cannot be confused: channel numbers start at 0x4000, while a STUN message has
  // its top two bits clear, as in 0x0103 for an Allocate success.
  if (auto frame = turn::parse_channel_data(datagram)) {
    const auto peer = channel_peers_.find(frame->channel);
    if (peer != channel_peers_.end())
      inbox_.push_back({peer->second, {frame->data.begin(), frame->data.end()}});
    return;
  }
  const auto m = turn::decode(datagram);
  if (!m) return;
  if (m->method == turn::Method::Data && m->cls == turn::Class::Indication) {
    const auto peer = m->address(turn::attr::XorPeerAddress);
    const turn::Attribute* data = m->find(turn::attr::Data);
    if (peer && data) inbox_.push_back({*peer, data->value});
    return;
  }
  auto it = pending_.find(m->transaction);
  if (it == pending_.end()) return;  // a late answer to something retransmitted and answered
  // Taken out of the map before it is handled, since `answered` may insert a new request there,
  // and a duplicate of this answer then finds nothing.
  Pending p = std::move(it->second);
  pending_.erase(it);
  answered(std::move(p), *m, datagram, now);
}

void TurnClient::answered(Pending p, const turn::Message& answer, std::span<const std::uint8_t> raw, double now) {
  if (answer.cls == turn::Class::Error) {
    // A missing ERROR-CODE reads as 0 and counts as a refusal. So does a 401 once the realm is
    // known: the credentials themselves were turned down, and sending them again would loop.
    const int code = answer.error_code().value_or(0);
    const auto realm = answer.text(turn::attr::Realm);
    const auto nonce = answer.text(turn::attr::Nonce);
    // 401: the first answer, naming the realm and a nonce; 438: the nonce went stale.
    if ((code == 401 && realm_.empty() && realm && nonce) || (code == 438 && nonce)) {
      // Realm, nonce and key must all be in place before `send_request`, which transmits at once
      // with them. The request gets a new transaction id and its count of tries starts over.
      if (realm) realm_ = *realm;
      nonce_ = *nonce;
      key_ = turn::long_term_key(credentials_.username, realm_, credentials_.password);
      send_request(p.purpose, p.message, now, p.peer, p.channel);
      return;
    }
    const std::string why = "the relay refused " + std::string(p.purpose == Purpose::Allocate ? "the allocation" : "a request") +
                            ": " + std::to_string(code);
    // Without the allocation nothing works, so these two end the client. A refused first
    // ChannelBind just leaves the channel unbound, and `send_to` goes on with Send indications.
    if (p.purpose == Purpose::Allocate || p.purpose == Purpose::Refresh) fail(why);
    else log_error("TURN: " + why);
    return;
  }
  if (answer.cls != turn::Class::Success) return;
  if (!realm_.empty() && !turn::integrity_holds(raw, key_)) return;  // not the relay's own answer
  switch (p.purpose) {
    case Purpose::Allocate:
      relayed_ = answer.address(turn::attr::XorRelayedAddress);
      mapped_ = answer.address(turn::attr::XorMappedAddress);
      if (!relayed_) {
        fail("the relay's allocation named no IPv4 relayed address");
        return;
      }
      lifetime_ = answer.u32(turn::attr::Lifetime).value_or(requested_lifetime());
      // Half the lifetime leaves room for the resends: granted 600 s, the Refresh starts after 300
      // s.
      refresh_at_ = now + lifetime_ / 2;
      state_ = State::Allocated;
      break;
    case Purpose::Refresh:
      lifetime_ = answer.u32(turn::attr::Lifetime).value_or(requested_lifetime());
      refresh_at_ = now + lifetime_ / 2;
      break;
    case Purpose::ChannelBind:
      if (auto c = channels_.find({p.peer.address.value, p.peer.port}); c != channels_.end()) c->second.bound = true;
      break;
    case Purpose::Permission: break;
  }
}

void TurnClient::permit(os::Ipv4Address peer, double now) {
  // Entered as due now, so the next pass of `service` sends the request. For an address already
  // present the call changes nothing.
  auto [it, fresh] = permissions_.try_emplace(peer.value, now);
  if (!fresh) return;
  // This is a full `service` pass: it can also fill `inbox_` or change the state.
  if (state_ == State::Allocated) service(now);  // asked at once
}

bool TurnClient::send_to(const os::Endpoint& peer, std::span<const std::uint8_t> data, double now) {
  if (state_ != State::Allocated || !permissions_.contains(peer.address.value)) return false;
  auto [it, fresh] = channels_.try_emplace({peer.address.value, peer.port});
  Channel& channel = it->second;
  if (fresh) {
    if (next_channel_ > 0x4FFF) {
      channels_.erase(it);
    } else {
      channel.number = next_channel_++;
      channel.renew_at = now;  // bound at the next service
      // Entered before the binding is confirmed, because the relay may use the channel before its
      // success answer has been read here.
      channel_peers_[channel.number] = peer;
    }
  }
  if (channel.bound) return socket_.send_to(relay_, turn::channel_data(channel.number, data));
  // Until the channel is bound, a Send indication (unsigned, as indications are).
  turn::Message send;
  send.method = turn::Method::Send;
  send.cls = turn::Class::Indication;
  send.transaction = turn::new_transaction();
  send.add_address(turn::attr::XorPeerAddress, peer);
  send.add(turn::attr::Data, {data.begin(), data.end()});
  // The empty key leaves out the integrity attribute; the fingerprint is still added.
  return socket_.send_to(relay_, turn::encode(send, {}, true));
}

std::optional<os::ReceivedDatagram> TurnClient::receive() {
  if (inbox_.empty()) return std::nullopt;
  os::ReceivedDatagram d = std::move(inbox_.front());
  inbox_.pop_front();
  return d;
}

}  // namespace engine::net
