// A player hosting online through the relay (the lobby's "Host online", `HubControl.StartOnline`):
// it asks a list service for the match's relay credentials, allocates a relayed address through
// a `RelayBridge` toward the local server's port, hosts the match ("room", 4 players), lists it
// with the service under the relayed address (proven like any server: the challenge comes in
// through the relay), and lets in the players the service says want to join. It lives on
// "NetworkManager", so it goes with the manager into the match, and ends with the hosting.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/http/http_fetch.h"
#include "engine/net/relay_bridge.h"
#include "engine/os/name_lookup.h"
#include "lobby/online_hosting.h"
#include "online/list_protocol.h"
#include "online/list_registration.h"

namespace online {

class RelayHost final : public engine::Behaviour, public lobby::OnlineHosting {
 public:
  std::string MatchName = "room";
  int MatchPlayers = 4;

  void create_match(const std::string& service_url, std::uint16_t game_port, std::function<bool()> host,
                    std::function<void(bool, const std::string&)> done) override;
  bool active() const { return stage_ != Stage::Idle; }
  std::optional<engine::os::Endpoint> relayed() const { return bridge_.relayed(); }

  void on_frame() override;
  void on_destroy() override;
  static void describe(engine::ClassBuilder<RelayHost>& c);

 private:
  enum class Stage { Idle, Credentials, Allocating, Hosting };
  void finish(bool success, const std::string& reason);
  void announce(double now);
  void ask_for_joiners();
  void stop();
  engine::http::FetchRequest request_to(const std::string& path, std::string body) const;

  Stage stage_ = Stage::Idle;
  engine::http::Url service_;
  std::uint16_t game_port_ = 0;
  std::function<bool()> host_;
  std::function<void(bool, const std::string&)> done_;
  std::shared_ptr<engine::http::Fetch> credentials_, beat_, joiners_;
  engine::net::RelayBridge bridge_;
  std::string token_;
  double next_beat_ = 0, next_joiners_ = 0;
  bool hosting_started_ = false;
  std::unique_ptr<ChallengeAnswerer> answerer_;            // the challenge comes through the relay
  std::unique_ptr<engine::os::NameLookup> service_address_;  // let in, for that challenge
  bool service_permitted_ = false;
};

}  // namespace online
