#include "lobby/network_manager_link.h"

#include <string_view>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/network_manager.h"

namespace lobby {

engine::net::NetworkManager* NetworkManagerLink::manager() const {
  auto* m = game_object().get_component<engine::net::NetworkManager>();
  if (!m) engine::log_error("NetworkManagerLink: no NetworkManager on \"" + game_object().name() + "\"");
  return m;
}

bool NetworkManagerLink::start_host(const HostRequest& request) {
  engine::net::NetworkManager* m = manager();
  if (!m) return false;
  m->network_port = request.port;
  m->websocket_port = request.websocket_port;
  m->max_connections = request.max_connections;
  if (!request.online_scene.empty()) m->online_scene = request.online_scene;
  return m->start_host();
}

void NetworkManagerLink::start_client(const std::string& address, int port) {
  engine::net::NetworkManager* m = manager();
  if (!m) return;
  // "ws://host" joins a server's WebSocket port (a desktop player behind a wall that stops UDP).
  constexpr std::string_view kWebSocketScheme = "ws://";
  const bool over_websocket = address.starts_with(kWebSocketScheme);
  m->connect_over_websocket = over_websocket;
  m->network_address = over_websocket ? address.substr(kWebSocketScheme.size()) : address;
  m->network_port = port;
  m->start_client();
}

void NetworkManagerLink::stop_client() {
  if (engine::net::NetworkManager* m = manager()) m->stop_client();
}

bool NetworkManagerLink::client_connected() const {
  const engine::net::NetworkManager* m = manager();
  return m && m->is_client_connected();
}

// One handler at a time: each attempt replaces the one before.
void NetworkManagerLink::on_client_error(std::function<void(int code)> handler) {
  engine::net::NetworkManager* m = manager();
  if (!m) return;
  // The old handler goes first, or both would hear the next error. An id of 0 means none is
  // registered.
  if (error_handler_) m->remove_client_error_handler(error_handler_);
  error_handler_ = m->add_client_error_handler(std::move(handler));
}

MatchEnd NetworkManagerLink::take_match_end() {
  engine::net::NetworkManager* m = manager();
  const auto end = m ? m->take_connection_end() : std::nullopt;
  if (!end) return MatchEnd::None;
  switch (*end) {
    case engine::net::CloseReason::Lost: return MatchEnd::ServerLost;
    case engine::net::CloseReason::Closed: return MatchEnd::ServerStopped;
    case engine::net::CloseReason::Misbehaved: return MatchEnd::ServerMisbehaved;
    default: return MatchEnd::None;
  }
}

void NetworkManagerLink::on_start() { engine::ServerDrain::of(engine()).add(this); }

void NetworkManagerLink::on_frame() {
  // Looked up directly rather than through manager(), which would log a missing component every
  // frame.
  auto* m = game_object().get_component<engine::net::NetworkManager>();
  if (!m) return;
  if (m->is_server_active()) {
    was_hosting_ = true;
    return;
  }
  // A host that stopped its match (a player leaving from the pause menu) goes back to the
  // lobby, as a client whose server let it go does (the manager takes that one back itself);
  // a dedicated server told to stop exits instead.
  const bool host_stopped = was_hosting_ && !m->is_client_active() && !draining_;
  if (host_stopped && !m->offline_scene.empty() && engine().scene().name() != m->offline_scene)
    engine().scenes().load(m->offline_scene);
  // The mark outlasts the server until the local client has stopped too, so a host whose client
  // ends some frames later still gets back to the lobby.
  if (!m->is_client_active()) was_hosting_ = false;
}

void NetworkManagerLink::begin_drain() {
  auto* m = game_object().get_component<engine::net::NetworkManager>();
  if (!m || !m->is_server_active()) return;
  // Set before the stop, so that no later frame takes it for a host leaving its match.
  draining_ = true;
  engine::log_info("Letting " + std::to_string(m->connection_count()) + " connections go");
  m->stop_host();
}

void NetworkManagerLink::on_destroy() {
  engine::ServerDrain::of(engine()).remove(this);
  auto* m = game_object().get_component<engine::net::NetworkManager>();
  if (m && error_handler_) m->remove_client_error_handler(error_handler_);
  error_handler_ = 0;
}

}  // namespace lobby
