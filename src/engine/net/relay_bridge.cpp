/*
 * Carries datagrams between a TURN relay and a game server on loopback. After `start`, traffic
 * moves only inside `service`, which first drains the relay toward the server, then each peer's
 * socket back to the relay.
 */
#include "engine/net/relay_bridge.h"

namespace engine::net {

namespace {
constexpr double kPeerSilence = 60;  // seconds before a silent peer's socket goes
constexpr int kMostPerService = 512;  // datagrams moved each way per call
}  // namespace

bool RelayBridge::start(const os::Endpoint& relay, turn::Credentials credentials, std::uint16_t local_port, double now) {
  close();
  local_port_ = local_port;
  return turn_.start(relay, std::move(credentials), now);
}

void RelayBridge::close() {
  turn_.close();
  peers_.clear();
}

RelayBridge::Peer* RelayBridge::peer_for(const os::Endpoint& remote, double now) {
  const PeerKey key{remote.address.value, remote.port};
  auto it = peers_.find(key);
  if (it == peers_.end()) {
    // Null when the table is full or no socket opens; the caller then drops the datagram.
    if (peers_.size() >= kMostPeers) return nullptr;
    auto peer = std::make_unique<Peer>();
    if (!peer->socket.open({os::Ipv4Address::loopback(), 0})) return nullptr;
    it = peers_.emplace(key, std::move(peer)).first;
  }
  // Only datagrams from the remote side refresh this; the server's replies do not keep a silent
  // peer alive.
  it->second->last_heard = now;
  return it->second.get();
}

void RelayBridge::service(double now) {
  turn_.service(now);
  const os::Endpoint server{os::Ipv4Address::loopback(), local_port_};
  for (int i = 0; i < kMostPerService; ++i) {
    auto d = turn_.receive();
    if (!d) break;
    if (Peer* peer = peer_for(d->sender, now)) peer->socket.send_to(server, d->data);
  }
  for (auto it = peers_.begin(); it != peers_.end();) {
    const os::Endpoint remote{os::Ipv4Address{it->first.first}, it->first.second};
    for (int i = 0; i < kMostPerService; ++i) {
      auto d = it->second->socket.receive();
      if (!d) break;
      // Other local programs can reach a loopback socket, so only what the server's own endpoint
      // sent goes on to the relay.
      if (d->sender == server) turn_.send_to(remote, d->data, now);
    }
    if (now - it->second->last_heard > kPeerSilence) it = peers_.erase(it);
    else ++it;
  }
}

}  // namespace engine::net
