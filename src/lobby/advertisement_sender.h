// Sending a host's advertisement where the lobbies of the local network listen: by default
// the broadcast address of every local IPv4 network and the group 224.0.0.224, on port
// 47777. The destinations are a setting; a lobby listens on the port on every address, so
// it hears either kind.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/os/ipv4.h"
#include "engine/os/udp.h"
#include "lobby/advertisement.h"

namespace lobby {

// The broadcast address of every local network and the group, each on `port`.
std::vector<engine::os::Endpoint> default_advertisement_destinations(int port = kAdvertisementPort);

// "a.b.c.d" (on `port`) or "a.b.c.d:port" each; empty gives the defaults. A text that is
// neither is logged and left out.
std::vector<engine::os::Endpoint> advertisement_destinations(const std::vector<std::string>& texts,
                                                             int port = kAdvertisementPort);

class AdvertisementSender {
 public:
  explicit AdvertisementSender(std::vector<engine::os::Endpoint> destinations);
  const std::vector<engine::os::Endpoint>& destinations() const { return destinations_; }
  // Sends the advertisement to every destination; how many took it. A destination the
  // loopback-only switch refuses is dropped after its first refusal.
  int send(const Advertisement& ad);

 private:
  engine::os::UdpSender socket_;
  std::vector<engine::os::Endpoint> destinations_;
};

// Sends a hosted match's advertisement 0.3 s after it starts and then every 0.6 s of real
// time. Beside the connection manager (on "NetworkManager", which lives from the lobby into
// the match) it advertises only while this peer runs a server, with the manager's numbers;
// the match may keep the numbers up to date itself through the fields.
class LanAdvertiser final : public engine::Behaviour {
 public:
  std::vector<std::string> Destinations;  // empty: every local network's broadcast address and the group
  int Port = kAdvertisementPort;
  std::string ServerName;  // empty: the "ServerName" preference the lobby stored when hosting
  int MaxConnections = 0;  // 0: the connection manager's
  int Players = -1;        // below 0: the connection manager's connections
  // Time left; timerM below 0: the stored match length until the match tells (a match
  // without a limit, like one whose time is up, sends 0:0).
  int timerM = -1;
  int timerS = 0;

  void on_start() override;
  void SendBroadcast();
  // The text the next SendBroadcast sends.
  std::string payload() const;
  // What the match is now: the fields where the match set them, else the manager's numbers.
  Advertisement current() const;
  static void describe(engine::ClassBuilder<LanAdvertiser>& c);

 private:
  std::unique_ptr<AdvertisementSender> sender_;
};

}  // namespace lobby
