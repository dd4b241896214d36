// Beside the connection manager on "NetworkManager": lets the lobby host and join through it
// (the port, the most connections and the map to host; the address to join; client errors
// by their codes), as the lobby's MatchConnection. When a dedicated server is told to stop,
// it lets every client go first, so that they return to their lobbies (the manager's offline
// scene) at once; a host that stops its match goes back to its lobby too.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/ops/drain.h"
#include "lobby/match_connection.h"

namespace engine::net {
class NetworkManager;
}

namespace lobby {

class NetworkManagerLink final : public engine::Behaviour, public MatchConnection, public engine::DrainParticipant {
 public:
  bool start_host(const HostRequest& request) override;
  void start_client(const std::string& address, int port) override;
  void stop_client() override;
  bool client_connected() const override;
  void on_client_error(std::function<void(int code)> handler) override;
  MatchEnd take_match_end() override;

  void begin_drain() override;

  void on_start() override;
  void on_frame() override;
  void on_destroy() override;
  static void describe(engine::ClassBuilder<NetworkManagerLink>&) {}

 private:
  engine::net::NetworkManager* manager() const;
  int error_handler_ = 0;
  bool was_hosting_ = false;  // this peer ran a server with its own player
  bool draining_ = false;     // told to stop for good: no way back to the lobby
};

}  // namespace lobby
