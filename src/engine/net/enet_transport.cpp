#include "engine/net/enet_transport.h"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/log/log.h"
#include "engine/net/out_of_band.h"
#include "engine/os/loopback_only.h"

namespace engine::net {
namespace {

// A silent connection ends after at most this long (a killed client leaves the server within
// five seconds); a slow one is given at least the minimum.
constexpr enet_uint32 kTimeoutMinimumMs = 1500;
constexpr enet_uint32 kTimeoutMaximumMs = 3000;
constexpr enet_uint32 kPingIntervalMs = 250;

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
int ENET_CALLBACK intercept_out_of_band(ENetHost* host, ENetEvent*) {
  const std::span<const std::uint8_t> datagram(host->receivedData, host->receivedDataLength);
  if (!is_out_of_band(datagram)) return 0;
  const os::Endpoint sender{os::Ipv4Address{ENET_NET_TO_HOST_32(host->receivedAddress.host)}, host->receivedAddress.port};
  if (auto answer = answer_out_of_band(datagram, sender); answer && os::destination_allowed(sender, "UDP")) {
    ENetBuffer buffer;
    buffer.data = answer->data();
    buffer.dataLength = answer->size();
    enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
  }
  return 1;
}

PeerId id_of(const ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data)); }

}  // namespace

EnetTransport::EnetTransport() { enet_ready(); }

EnetTransport::~EnetTransport() { close(); }

bool EnetTransport::listen(std::uint16_t port, std::size_t max_peers) {
  close();
  if (!enet_ready()) return false;
  ENetAddress address{};
  // Under the loopback-only switch a server is reachable from this machine only.
  address.host = os::loopback_only() ? ENET_HOST_TO_NET_32(os::Ipv4Address::loopback().value) : ENET_HOST_ANY;
  address.port = port;
  host_ = enet_host_create(&address, max_peers, kChannelCount, 0, 0);
  if (!host_) {
    log_error("cannot listen for connections on port " + std::to_string(port));
    return false;
  }
  host_->intercept = intercept_out_of_band;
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
  host_ = enet_host_create(nullptr, 1, kChannelCount, 0, 0);
  if (!host_) {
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
  return adopt(peer);
}

PeerId EnetTransport::adopt(ENetPeer* peer) {
  const PeerId id = next_peer_++;
  peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  peers_[id] = peer;
  configure(peer);
  return id;
}

void EnetTransport::configure(ENetPeer* peer) const {
  enet_peer_timeout(peer, 0, kTimeoutMinimumMs, kTimeoutMaximumMs);
  enet_peer_ping_interval(peer, kPingIntervalMs);
}

ENetPeer* EnetTransport::find(PeerId peer) const {
  const auto it = peers_.find(peer);
  return it == peers_.end() ? nullptr : it->second;
}

bool EnetTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  ENetPeer* p = find(peer);
  if (!p || p->state != ENET_PEER_STATE_CONNECTED) return false;
  const enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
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
  if (ENetPeer* p = find(peer)) enet_peer_disconnect_later(p, static_cast<enet_uint32>(reason));
}

std::optional<TransportEvent> EnetTransport::poll() {
  if (!host_) return std::nullopt;
  ENetEvent event;
  while (enet_host_service(host_, &event, 0) > 0) {
    TransportEvent out;
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        out.kind = TransportEvent::Kind::Connected;
        // A client's own connection was adopted when it was opened; a server adopts here.
        out.peer = event.peer->data ? id_of(event.peer) : adopt(event.peer);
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
        out.channel = event.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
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
  // Tell every peer at once; a peer that misses it times out.
  for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, static_cast<enet_uint32>(CloseReason::Closed));
  enet_host_flush(host_);
  enet_host_destroy(host_);
  host_ = nullptr;
  peers_.clear();
  port_ = 0;
}

int EnetTransport::round_trip_ms(PeerId peer) const {
  const ENetPeer* p = find(peer);
  return p ? static_cast<int>(p->roundTripTime) : 0;
}

}  // namespace engine::net
