// Hosting through a TURN relay: peers reach the relay's address for this host, and the bridge
// gives each remote peer a loopback socket of its own toward the local game server's port, so
// the server's transport (which owns its socket) sees each peer as a client of its own and
// needs no change. Datagrams go both ways through the relay; a peer silent for a minute is let
// go. Knows nothing of the game; its owner calls `service` each frame.
#pragma once

#include <map>
#include <memory>

#include "engine/net/turn_client.h"

namespace engine::net {

class RelayBridge {
 public:
  static constexpr std::size_t kMostPeers = 64;

  // Allocates on `relay`; datagrams from permitted peers go to 127.0.0.1:`local_port`.
  bool start(const os::Endpoint& relay, turn::Credentials credentials, std::uint16_t local_port, double now);
  void service(double now);
  void close();
  // Lets a peer's address through the relay.
  void permit(os::Ipv4Address peer, double now) { turn_.permit(peer, now); }

  TurnClient::State state() const { return turn_.state(); }
  const std::string& error() const { return turn_.error(); }
  std::optional<os::Endpoint> relayed() const { return turn_.relayed(); }
  std::size_t peers() const { return peers_.size(); }

 private:
  struct Peer {
    os::UdpSocket socket;  // toward the local server; its port is the peer's face there
    double last_heard = 0;
  };
  using PeerKey = std::pair<std::uint32_t, std::uint16_t>;
  Peer* peer_for(const os::Endpoint& remote, double now);

  TurnClient turn_;
  std::uint16_t local_port_ = 0;
  std::map<PeerKey, std::unique_ptr<Peer>> peers_;
};

}  // namespace engine::net
