/*
 * Starts, runs and stops this peer's side of a networked match by owning a Server, a Client or, on
 * a host, a Server plus a flag for the local client. The start methods build the transport and the
 * spawnable list, then set roles on the scene's objects; a scene hook repeats that for later
 * scenes. Each frame on_frame() receives and on_late_frame() sends. Whether server_, client_ and
 * client_active_ are set decides the path nearly every method takes: client_active_ without
 * client_ means the host's own client.
 */
#include "engine/net/network_manager.h"

#include <algorithm>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/client.h"
#include "engine/net/enet_transport.h"
#include "engine/net/network_identity.h"
#include "engine/net/server.h"
#ifdef __EMSCRIPTEN__
#include "engine/net/browser_websocket_transport.h"
#else
#include "engine/net/multi_transport.h"
#include "engine/net/websocket_transport.h"
#endif

namespace engine::net {
namespace {

// The managers made on this thread (engines on other threads have their own list); find()
// picks the one of the engine asked about.
std::vector<NetworkManager*>& managers() {
  // In creation order, since the constructor appends; find() relies on that to prefer the newest.
  thread_local std::vector<NetworkManager*> all;
  return all;
}

}  // namespace

// ---- life ---------------------------------------------------------------------------------

NetworkManager::NetworkManager() { managers().push_back(this); }

NetworkManager::~NetworkManager() { std::erase(managers(), this); }

// Walks the list backwards so the newest manager of the engine wins, and passes over one that is
// being destroyed, so a replacement made in the meantime is found instead. Null when the engine
// has none.
NetworkManager* NetworkManager::find(Engine& engine) {
  for (auto it = managers().rbegin(); it != managers().rend(); ++it) {
    if (&(*it)->engine() == &engine && !(*it)->is_destroying()) return *it;
  }
  return nullptr;
}

void NetworkManager::on_destroy() {
  // The scene may be going down around this object: close the connections, touch no objects.
  if (client_) client_->close(/*tell_server=*/true);
  // Reset directly rather than through finish_client(), which would destroy spawned copies, load
  // the offline scene and call error handlers while this object is going away.
  client_.reset();
  client_active_ = false;
  if (server_) server_->close();
  server_.reset();
  // The hook's lambda holds `this`, so it must be gone before the manager is; otherwise the next
  // scene built would call into a dead object.
  if (scene_hook_) engine().remove_scene_built_hook(scene_hook_);
  scene_hook_ = 0;
}

std::unique_ptr<Transport> NetworkManager::make_transport() {
  return factory_ ? factory_() : std::make_unique<EnetTransport>();
}

// A factory wins over every other choice, connect_over_websocket included. Without one, a browser
// build has a single possible transport, and elsewhere the flag picks between WebSocket and ENet.
std::unique_ptr<Transport> NetworkManager::make_client_transport() {
  if (factory_) return factory_();
#ifdef __EMSCRIPTEN__
  return std::make_unique<BrowserWebSocketTransport>();  // a page has no UDP
#else
  if (connect_over_websocket) return std::make_unique<WebSocketTransport>();
  return std::make_unique<EnetTransport>();
#endif
}

void NetworkManager::register_spawnables() {
  // Rebuilt at every start, so changes made to the template fields between matches take effect.
  // The player template goes in first, and empty entries of the list are skipped.
  spawnables_.clear();
  if (player_template) spawnables_.add(player_template);
  for (const TemplateRef& t : spawnable_templates)
    if (t) spawnables_.add(t);
  // The manager has to outlive the scene switches it causes itself, such as the move to the online
  // scene.
  keep_across_scenes(game_object());
  // Added once and kept until on_destroy(); a second start finds the id non-zero and does not add
  // another hook, which would set the roles twice per scene.
  if (!scene_hook_) scene_hook_ = engine().add_scene_built_hook([this](Scene& s) { set_roles(s); });
}

// Every scene object with an identity learns this peer's roles before any of it runs (and
// the scene's objects are numbered by then).
void NetworkManager::set_roles(Scene& scene) {
  // Asking for the table also numbers the scene's objects if nothing has done so yet. Roles come
  // from server_ and client_active_ as they stand now, so callers must set those first. On a pure
  // client this leaves every object without authority or owner.
  for (NetworkIdentity* id : network_objects(scene).all()) {
    id->set_server(is_server_active());
    id->set_client(client_active_);
    id->set_owner(NetworkIdentity::kNoOwner);
    id->set_authority(is_server_active());
  }
}

int NetworkManager::add_client_error_handler(std::function<void(int)> handler) {
  // Ids count up from 1 and are not reused, so removing an old id cannot take away a newer
  // handler.
  const int id = next_handler_++;
  error_handlers_[id] = std::move(handler);
  return id;
}

void NetworkManager::remove_client_error_handler(int id) { error_handlers_.erase(id); }

void NetworkManager::raise_client_error(int code) {
  auto handlers = error_handlers_;  // a handler may remove itself
  for (auto& [id, h] : handlers) h(code);
}

// ---- starting and stopping ----------------------------------------------------------------

bool NetworkManager::start_server() {
  // Already serving counts as success, which lets start_host() add a local client to a running
  // server.
  if (server_) return true;
  auto transport = make_transport();
#ifndef __EMSCRIPTEN__
  // Keeps a typed pointer to the combined transport after ownership moves into `transport`,
  // because the WebSocket port can be read only once listen() has succeeded.
  MultiTransport* both = nullptr;
  if (websocket_port >= 0) {
    auto multi = std::make_unique<MultiTransport>(std::move(transport));
    multi->add(std::make_unique<WebSocketTransport>(), static_cast<std::uint16_t>(websocket_port));
    both = multi.get();
    transport = std::move(multi);
  }
#endif
  // Room for the joins still under way and for polite refusals beyond them, so a full server
  // says so.
  const std::size_t peers = static_cast<std::size_t>(max_connections) + kMaxJoining + 4;
  // server_ is still null here, so a failed listen leaves the manager as it was and the transport
  // is released on return.
  if (!transport->listen(static_cast<std::uint16_t>(network_port), peers)) {
    log_error("Server could not listen on port " + std::to_string(network_port) +
              (websocket_port >= 0 ? " (or on " + std::to_string(websocket_port) + " for WebSocket)" : ""));
    return false;
  }
  if (network_port == 0) network_port = transport->port();  // "any free port": now the one it is
#ifndef __EMSCRIPTEN__
  if (both) {
    // Index 1 is the WebSocket transport: the one passed to the MultiTransport constructor comes
    // before it. A requested port of 0 is replaced by the real one here.
    websocket_port = both->port_of(1);
    log_info("Taking WebSocket connections on port " + std::to_string(websocket_port));
  }
#endif
  // Must come before set_roles(), which reads is_server_active() and so needs server_ to be set.
  server_ = std::make_unique<Server>(*this, std::move(transport));
  register_spawnables();
  // A switch is needed only when an online scene is named and is not the current one. When
  // switching, the roles are left to the scene hook, since the present scene's objects are about
  // to go; when staying, no scene is built and they must be set here.
  const bool switch_scene = !online_scene.empty() && online_scene != engine().scene().name();
  if (!switch_scene) set_roles(engine().scene());
  server_->start(switch_scene ? online_scene : engine().scene().name(), switch_scene);
  return true;
}

bool NetworkManager::start_host() {
  if (!start_server()) return false;
  client_active_ = true;
  local_connection_ = kLocalConnection;
  // start_server() set the roles while client_active_ was still false, so they are set again to
  // mark the objects as client objects too. During a switch the hook does this for the new scene.
  if (!server_->switching()) set_roles(engine().scene());
  server_->add_local_connection();
  return true;
}

bool NetworkManager::start_client() {
  if (client_active_) return true;
  // A client needs the same list, as it makes its copies of spawned objects from these templates.
  register_spawnables();
  client_ = std::make_unique<Client>(*this);
  client_active_ = true;
  // No id yet: the server gives this client one later through set_local_connection().
  local_connection_ = -1;
  // Forgets how an earlier connection ended, so take_connection_end() cannot report it for this
  // one.
  connection_end_.reset();
  client_->start();  // an address that needs no look-up connects at once
  // start() can also fail at once; the end is then handled here instead of waiting for the next
  // on_frame().
  if (client_->ending()) finish_client();
  return true;
}

void NetworkManager::stop_client() {
  // client_active_ without client_ is the host's local client, which has no socket to close, so
  // its connection is dropped on the server directly and the server keeps running.
  if (server_ && client_active_ && !client_) {  // the host's own client: its player goes too
    server_->drop(kLocalConnection);
    client_active_ = false;
    return;
  }
  if (!client_) return;
  client_->close(/*tell_server=*/true);
  // A call the client is running stops it (a refused name): it ends once that call returns.
  if (!client_receiving_) finish_client();
}

void NetworkManager::finish_client() {
  // Copied out before client_ is reset, since the ending lives in the client. With no ending
  // recorded, the default one stands in.
  const ClientEnding ending = client_->ending().value_or(ClientEnding{});
  client_.reset();
  client_active_ = false;
  if (ending.how) connection_end_ = ending.how;
  // Spawned copies of the match go with the connection.
  std::vector<GameObject*> spawned;
  // A scene_index() of 0 marks a spawned copy; objects from the scene file stay. Nothing is
  // collected while this peer is also serving, because the copies are then the server's own.
  for (NetworkIdentity* id : network_objects(engine().scene()).all())
    if (id->scene_index() == 0 && !server_) spawned.push_back(&id->game_object());
  for (GameObject* o : spawned) destroy(o);
  // A client that was in a match goes back to where it came from (a refusal while joining
  // leaves it where it is, with the error its handlers show).
  if (ending.was_connected && !offline_scene.empty() && engine().scene().name() != offline_scene)
    engine().scenes().load(offline_scene);
  // Comes last, when the client is gone and client_active_ is false, so a handler that calls
  // start_client() again gets a new client rather than the early return.
  if (ending.error) raise_client_error(*ending.error);
}

void NetworkManager::stop_host() {
  // Client first: its branch for the host needs server_ to drop the local connection and remove
  // its player.
  stop_client();
  stop_server();
}

void NetworkManager::stop_server() {
  if (!server_) return;
  server_->stop();
  server_.reset();
  // Stopping the server directly on a host ends its local client as well; a client with its own
  // connection is left alone.
  if (client_active_ && !client_) client_active_ = false;
}

void NetworkManager::server_change_scene(const std::string& scene) {
  if (!server_) {
    log_error("Cannot change the server's scene: no server is running");
    return;
  }
  server_->change_scene(scene);
}

bool NetworkManager::is_client_connected() const {
  if (client_) return client_->connected();
  return client_active_ && server_ != nullptr;
}

double NetworkManager::server_quiet_seconds() const { return client_ ? client_->quiet_seconds() : 0.0; }

std::optional<CloseReason> NetworkManager::take_connection_end() { return std::exchange(connection_end_, std::nullopt); }

int NetworkManager::connection_count() const { return server_ ? server_->connection_count() : 0; }

int NetworkManager::wait_fd() const { return server_ ? server_->wait_fd() : -1; }

std::vector<ConnectionInfo> NetworkManager::connections() const {
  return server_ ? server_->connections() : std::vector<ConnectionInfo>{};
}

int NetworkManager::round_trip_ms(int connection) const {
  // On a host the server answers, for any connection id; a pure client ignores the id and reports
  // its one connection.
  if (server_) return server_->round_trip_ms(connection);
  return client_ ? client_->round_trip_ms() : 0;
}

TransportStats NetworkManager::traffic() const {
  TransportStats t;
  // Sums both sides; a side that does not exist adds zeros.
  for (const TransportStats& s : {server_ ? server_->stats() : TransportStats{}, client_ ? client_->stats() : TransportStats{}}) {
    t.bytes_sent += s.bytes_sent;
    t.bytes_received += s.bytes_received;
    t.messages_sent += s.messages_sent;
    t.messages_received += s.messages_received;
    t.wire_bytes_sent += s.wire_bytes_sent;
    t.wire_bytes_received += s.wire_bytes_received;
    t.refused_handshakes += s.refused_handshakes;
    t.abandoned_handshakes += s.abandoned_handshakes;
  }
  return t;
}

// ---- the frame ----------------------------------------------------------------------------

void NetworkManager::on_frame() {
  if (server_) {
    server_->receive();
    if (server_) server_->show_owned_objects(engine().clock().unscaled_frame_time());
  }
  if (client_) {
    // While this is set, stop_client() only closes the connection and leaves finish_client() to
    // the check below. Without it, a handler called from receive() could delete the client whose
    // method is still running.
    client_receiving_ = true;
    client_->receive();
    client_receiving_ = false;
    if (client_->ending()) finish_client();
  }
}

void NetworkManager::on_late_frame() {
  const double dt = engine().clock().unscaled_frame_time();
  if (server_) server_->send_due();
  if (client_) client_->send_due(dt);
}

// ---- objects ------------------------------------------------------------------------------

bool NetworkManager::spawn(GameObject& object, int owner) {
  if (!server_) {
    log_error("Cannot spawn " + object.name() + ": no server is running");
    return false;
  }
  return server_->spawn(object, owner);
}

void NetworkManager::unspawn(GameObject& object) {
  // With no server there are no other peers to tell, so the object is simply destroyed here.
  if (server_) server_->unspawn(object);
  else destroy(&object);
}

void NetworkManager::disconnect(int connection) {
  if (!server_) return;
  // Goes through stop_client() so that client_active_ is cleared along with the connection.
  if (connection == kLocalConnection && server_->has_local_connection()) return stop_client();
  server_->disconnect(connection);
}

// ---- remote calls -------------------------------------------------------------------------

bool NetworkManager::issue_command(Component& behaviour, std::string_view name, std::span<const Value> args) {
  // The name is looked up in the behaviour's class and must be registered as a command, so a
  // client call or an ordinary operation is refused even if it exists.
  const OperationInfo* call = behaviour.class_info().operation(name);
  if (!call || call->remote != RemoteKind::Command) {
    log_error(std::string(name) + " is not a server command of " + behaviour.class_name());
    return false;
  }
  if (!client_active_) {
    log_error("Command function " + std::string(name) + " called on server.");
    return false;
  }
  if (server_) return call_operation(behaviour, name, args);  // the host's own: at once
  return client_ && client_->send_command(behaviour, *call, args);
}

bool NetworkManager::issue_client_call(Component& behaviour, std::string_view name, std::span<const Value> args) {
  const OperationInfo* call = behaviour.class_info().operation(name);
  if (!call || call->remote != RemoteKind::ClientCall) {
    log_error(std::string(name) + " is not a client call of " + behaviour.class_name());
    return false;
  }
  if (!server_) {
    log_error("RPC Function " + std::string(name) + " called on client.");
    return false;
  }
  // The remote copies come first; if the send is refused, the host's copy does not run the call
  // either, so the peers do not drift apart.
  if (!server_->send_client_call(behaviour, *call, args)) return false;
  if (client_active_) call_operation(behaviour, name, args);  // the host's own client's copy
  return true;
}

void NetworkManager::describe(ClassBuilder<NetworkManager>& c) {
  c.field("network_address", &NetworkManager::network_address)
      .field("network_port", &NetworkManager::network_port)
      .field("max_connections", &NetworkManager::max_connections)
      .field("online_scene", &NetworkManager::online_scene)
      .field("offline_scene", &NetworkManager::offline_scene)
      .field("player_template", &NetworkManager::player_template)
      .field("spawnable_templates", &NetworkManager::spawnable_templates)
      .field("tick_rate", &NetworkManager::tick_rate)
      .property("connections", &NetworkManager::connection_count, &NetworkManager::ignore_int)
      .property("connected", &NetworkManager::connected_field, &NetworkManager::ignore_bool)
      .op("StartHost", &NetworkManager::start_host)
      .op("StartServer", &NetworkManager::start_server)
      .op("StartClient", &NetworkManager::start_client)
      .op("StopHost", &NetworkManager::stop_host)
      .op("StopServer", &NetworkManager::stop_server)
      .op("StopClient", &NetworkManager::stop_client)
      .op("ServerChangeScene", &NetworkManager::server_change_scene);
}

}  // namespace engine::net
