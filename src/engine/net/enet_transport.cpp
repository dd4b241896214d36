#include "engine/net/enet_transport.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "engine/log/log.h"
#include "engine/net/out_of_band.h"
#include "engine/os/loopback_only.h"

namespace engine::net {
namespace {

// ENet's own give-up on a reliable message that is never acknowledged, far beyond the
// contract's silence rule (which this layer applies to whatever arrives): a lossy but live
// connection is never ended by a resend that took long.
constexpr enet_uint32 kEnetTimeoutMinimumMs = 10000;
constexpr enet_uint32 kEnetTimeoutMaximumMs = 30000;
constexpr enet_uint32 kPingIntervalMs = 250;
// How often the connections' liveness is looked at.
constexpr double kLivenessCheckPeriod = 0.05;
// A refused handshake is logged at most this often (with the count of the others).
constexpr double kRefusalLogPeriod = 1.0;

// The static's initialiser runs once per process, however many transports exist. A failure is
// remembered too, so later calls return false without trying again.
bool enet_ready() {
  static const bool ready = [] {
    if (enet_initialize() != 0) {
      log_error("ENet failed to initialise");
      return false;
    }
    std::atexit(enet_deinitialize);
    return true;
  }();
  return ready;
}

// A datagram that is no connection's (engine/net/out_of_band.h) is answered here, from the
// server's own socket, and never reaches ENet's protocol.
void answer_out_of_band_datagram(ENetHost* host, std::span<const std::uint8_t> datagram) {
  const os::Endpoint sender{os::Ipv4Address{ENET_NET_TO_HOST_32(host->receivedAddress.host)}, host->receivedAddress.port};
  if (auto answer = answer_out_of_band(datagram, sender); answer && os::destination_allowed(sender, "UDP")) {
    ENetBuffer buffer;
    buffer.data = answer->data();
    buffer.dataLength = answer->size();
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
  }
}

double enet_now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The data field holds the id itself, not a pointer to it. Null thus means "no id", which is why
// ids start at 1.
PeerId id_of(const ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data)); }

// The transport each host of this thread belongs to (ENet's intercept hook gets the host).
std::unordered_map<ENetHost*, EnetTransport*>& owners() {
  thread_local std::unordered_map<ENetHost*, EnetTransport*> map;
  return map;
}

bool in_handshake(const ENetPeer& p) {
  return p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT || p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
         p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
}

std::string address_text(const ENetAddress& a) {
  return os::Ipv4Address{ENET_NET_TO_HOST_32(a.host)}.to_string();
}

}  // namespace

int screen_datagram(ENetHost* host, ENetEvent*) {
  const auto it = owners().find(host);
  if (it == owners().end()) return 0;
  return it->second->on_datagram() ? 0 : 1;
}

EnetTransport::EnetTransport() { enet_ready(); }

EnetTransport::~EnetTransport() { close(); }

bool EnetTransport::create_host(const void* address, std::size_t peers) {
  host_ = enet_host_create(static_cast<const ENetAddress*>(address), peers, kChannelCount, 0, 0);
  if (!host_) return false;
  host_->maximumPacketSize = kMaxMessageBytes;
  host_->maximumWaitingData = kMaxWaitingBytes;
  host_->intercept = screen_datagram;
  owners()[host_] = this;
  heard_.assign(host_->peerCount, 0.0);
  began_.assign(host_->peerCount, 0.0);
  return true;
}

bool EnetTransport::listen(std::uint16_t port, std::size_t max_peers) {
  close();
  if (!enet_ready()) return false;
  ENetAddress address{};
  // Under the loopback-only switch a server is reachable from this machine only.
  address.host = os::loopback_only() ? ENET_HOST_TO_NET_32(os::Ipv4Address::loopback().value) : ENET_HOST_ANY;
  address.port = port;
  // Room for the handshakes in progress beside the established connections.
  if (!create_host(&address, max_peers + kMaxHandshakes)) {
    log_error("cannot listen for connections on port " + std::to_string(port));
    return false;
  }
  listening_ = true;
  port_ = host_->address.port;
  if (port_ == 0) {
    ENetAddress bound{};
    if (enet_socket_get_address(host_->socket, &bound) == 0) port_ = bound.port;
  }
  return true;
}

std::optional<PeerId> EnetTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  close();
  if (!enet_ready() || !os::destination_allowed(server, "a connection")) return std::nullopt;
  if (!create_host(nullptr, 1)) {
    log_error("cannot open a connection to " + server.to_string());
    return std::nullopt;
  }
  ENetAddress address{};
  address.host = ENET_HOST_TO_NET_32(server.address.value);
  address.port = server.port;
  ENetPeer* peer = enet_host_connect(host_, &address, kChannelCount, code);
  if (!peer) {
    log_error("cannot open a connection to " + server.to_string());
    close();
    return std::nullopt;
  }
  began_[static_cast<std::size_t>(peer - host_->peers)] = enet_now_seconds();
  return adopt(peer);
}

PeerId EnetTransport::adopt(ENetPeer* peer) {
  const PeerId id = next_peer_++;
  peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  peers_[id] = peer;
  heard_[static_cast<std::size_t>(peer - host_->peers)] = enet_now_seconds();
  configure(peer);
  return id;
}

void EnetTransport::configure(ENetPeer* peer) const {
  enet_peer_timeout(peer, 0, kEnetTimeoutMinimumMs, kEnetTimeoutMaximumMs);
  enet_peer_ping_interval(peer, kPingIntervalMs);
}

// No throttle: ENet would drop unreliable messages (snapshots) at the sender when the round
// trip wavers, which is when a lossy link needs them most. (Told to the other side too, so
// only once the connection is up.)
void EnetTransport::unthrottle(ENetPeer* peer) const {
  enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
}

ENetPeer* EnetTransport::find(PeerId peer) const {
  const auto it = peers_.find(peer);
  return it == peers_.end() ? nullptr : it->second;
}

bool EnetTransport::on_datagram() {
  const std::span<const std::uint8_t> datagram(host_->receivedData, host_->receivedDataLength);
  if (listening_ && is_out_of_band(datagram)) {
    answer_out_of_band_datagram(host_, datagram);
    return false;
  }
  if (host_->receivedDataLength < sizeof(ENetProtocolHeader)) return true;  // ENet drops it itself
  const auto* header = reinterpret_cast<const ENetProtocolHeader*>(host_->receivedData);
  const enet_uint16 raw = ENET_NET_TO_HOST_16(header->peerID);
  const enet_uint16 index = raw & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  if (index < host_->peerCount) {
    const ENetPeer& p = host_->peers[index];
    if (p.address.host == host_->receivedAddress.host && p.address.port == host_->receivedAddress.port)
      heard_[index] = enet_now_seconds();
    return true;
  }
  if (index != ENET_PROTOCOL_MAXIMUM_PEER_ID || !listening_) return true;
  // A connection request: refused unanswered when too many from its address, or in all, are
  // still unfinished.
  const std::size_t command_at = (raw & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
  if (host_->receivedDataLength <= command_at) return true;
  const enet_uint8 command = host_->receivedData[command_at] & ENET_PROTOCOL_COMMAND_MASK;
  if (command != ENET_PROTOCOL_COMMAND_CONNECT) return true;
  std::size_t total = 0, from_address = 0;
  ENetPeer* oldest = nullptr;
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer& p = host_->peers[i];
    if (!in_handshake(p)) continue;
    ++total;
    if (p.address.host == host_->receivedAddress.host) ++from_address;
    // (One begun in this very service has no time yet: it is the newest.)
    if (began_[i] > 0 && (!oldest || began_[i] < began_[std::size_t(oldest - host_->peers)])) oldest = &p;
  }
  if (from_address < kMaxHandshakesPerAddress) {
    if (total < kMaxHandshakes || !oldest) return true;
    // Full: the oldest unfinished handshake makes room.
    ++stats_.abandoned_handshakes;
    began_[std::size_t(oldest - host_->peers)] = 0;
    enet_peer_reset(oldest);
    return true;
  }
  ++stats_.refused_handshakes;
  const double now = enet_now_seconds();
  if (now - refusal_logged_ < kRefusalLogPeriod) {
    ++refusals_unlogged_;
    return false;
  }
  log_info("Refused a connection handshake from " + address_text(host_->receivedAddress) + ": " +
           std::to_string(from_address) + " unfinished from it, " + std::to_string(total) + " in all" +
           (refusals_unlogged_ ? " (and " + std::to_string(refusals_unlogged_) + " more refused)" : ""));
  refusal_logged_ = now;
  refusals_unlogged_ = 0;
  return false;
}

void EnetTransport::end_peer(ENetPeer* peer, std::vector<TransportEvent>& out) {
  if (peer->data) {
    TransportEvent e;
    e.kind = TransportEvent::Kind::Disconnected;
    e.peer = id_of(peer);
    e.code = static_cast<std::uint32_t>(CloseReason::Lost);
    out.push_back(std::move(e));
    peers_.erase(id_of(peer));
    peer->data = nullptr;
  }
  enet_peer_reset(peer);
}

void EnetTransport::check_liveness() {
  const double now = enet_now_seconds();
  for (std::size_t i = 0; i < host_->peerCount; ++i) {
    ENetPeer* p = &host_->peers[i];
    if (p->state == ENET_PEER_STATE_DISCONNECTED) {
      began_[i] = 0;
      continue;
    }
    if (listening_ && in_handshake(*p)) {
      if (began_[i] == 0) began_[i] = now;
      if (now - began_[i] > kHandshakeTimeout) {
        ++stats_.abandoned_handshakes;
        began_[i] = 0;
        enet_peer_reset(p);
      }
      continue;
    }
    if (!listening_ && p->state < ENET_PEER_STATE_CONNECTED) {
      if (began_[i] != 0 && now - began_[i] > kConnectTimeout) end_peer(p, ready_);  // nobody answered
      continue;
    }
    if (p->data && now - heard_[i] > kSilenceTimeout) end_peer(p, ready_);
  }
}

bool EnetTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  ENetPeer* p = find(peer);
  if (!p || p->state != ENET_PEER_STATE_CONNECTED) return false;
  const enet_uint32 flags = delivery(channel) == Delivery::ReliableOrdered ? ENET_PACKET_FLAG_RELIABLE : 0;
  ENetPacket* packet = enet_packet_create(message.data(), message.size(), flags);
  if (!packet) return false;
  if (enet_peer_send(p, static_cast<enet_uint8>(channel), packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  stats_.bytes_sent += message.size();
  ++stats_.messages_sent;
  return true;
}

void EnetTransport::disconnect(PeerId peer, CloseReason reason) {
  // ENet sends what is already queued before it disconnects. The peer stays in the map until
  // poll() reports the disconnect.
  if (ENetPeer* p = find(peer)) enet_peer_disconnect_later(p, static_cast<enet_uint32>(reason));
}

std::optional<TransportEvent> EnetTransport::poll() {
  if (!host_) return std::nullopt;
  if (const double now = enet_now_seconds(); now - liveness_checked_ >= kLivenessCheckPeriod) {
    liveness_checked_ = now;
    check_liveness();
  }
  if (!ready_.empty()) {
    TransportEvent e = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return e;
  }
  ENetEvent event;
  while (enet_host_service(host_, &event, 0) > 0) {
    TransportEvent out;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        out.kind = TransportEvent::Kind::Connected;
        // A client's own connection was adopted when it was opened; a server adopts here.
        if (event.peer->data) {
          out.peer = id_of(event.peer);
          heard_[static_cast<std::size_t>(event.peer - host_->peers)] = enet_now_seconds();
        } else {
          out.peer = adopt(event.peer);
        }
        began_[static_cast<std::size_t>(event.peer - host_->peers)] = 0;
        unthrottle(event.peer);
        out.code = event.data;
        return out;
      case ENET_EVENT_TYPE_DISCONNECT:
        if (!event.peer->data) continue;  // a connection that never came up on this side
        out.kind = TransportEvent::Kind::Disconnected;
        out.peer = id_of(event.peer);
        out.code = event.data;
        peers_.erase(out.peer);
        event.peer->data = nullptr;
        return out;
      case ENET_EVENT_TYPE_RECEIVE:
        out.kind = TransportEvent::Kind::Received;
        out.peer = id_of(event.peer);
        out.channel = event.channelID < kChannelCount ? static_cast<Channel>(event.channelID) : Channel::World;
        out.data.assign(event.packet->data, event.packet->data + event.packet->dataLength);
        enet_packet_destroy(event.packet);
        if (!event.peer->data) continue;
        stats_.bytes_received += out.data.size();
        ++stats_.messages_received;
        return out;
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
  return std::nullopt;
}

void EnetTransport::flush() {
  if (host_) enet_host_flush(host_);
}

void EnetTransport::close() {
  if (!host_) return;
  // Tell every peer at once; a peer that misses it notices the silence.
  for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, static_cast<enet_uint32>(CloseReason::Closed));
  enet_host_flush(host_);
  take_wire_counts();
  owners().erase(host_);
  enet_host_destroy(host_);
  host_ = nullptr;
  peers_.clear();
  ready_.clear();
  heard_.clear();
  began_.clear();
  listening_ = false;
  port_ = 0;
}

int EnetTransport::wait_fd() const { return host_ ? static_cast<int>(host_->socket) : -1; }

int EnetTransport::round_trip_ms(PeerId peer) const {
  const ENetPeer* p = find(peer);
  return p ? static_cast<int>(p->roundTripTime) : 0;
}

std::optional<os::Endpoint> EnetTransport::remote_address(PeerId peer) const {
  const ENetPeer* p = find(peer);
  if (!p) return std::nullopt;
  return os::Endpoint{os::Ipv4Address{ENET_NET_TO_HOST_32(p->address.host)}, p->address.port};
}

// ENet counts in 32 bits and leaves the reset to its user.
void EnetTransport::take_wire_counts() const {
  if (!host_) return;
  stats_.wire_bytes_sent += host_->totalSentData;
  stats_.wire_bytes_received += host_->totalReceivedData;
  host_->totalSentData = 0;
  host_->totalReceivedData = 0;
}

TransportStats EnetTransport::stats() const {
  take_wire_counts();
  return stats_;
}

}  // namespace engine::net
