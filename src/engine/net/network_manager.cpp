#include "engine/net/network_manager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/network_identity.h"
#include "engine/core/registry.h"
#include "engine/core/replication.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/enet_transport.h"
#include "engine/net/network_pose.h"
#include "engine/net/network_start_position.h"
#include "engine/net/protocol.h"
#include "engine/os/name_lookup.h"

namespace engine::net {

// ---- state of each side -------------------------------------------------------------------

struct NetworkManager::Connection {
  int id = 0;
  PeerId peer = 0;
  bool local = false;            // the host's own client: nothing goes over a socket
  bool ready = false;            // has loaded the server's current scene
  std::unordered_set<std::uint32_t> observed;  // network ids spawned on this connection
  Handle<GameObject> player;
  int offences = 0;
};

struct NetworkManager::Server {
  std::unique_ptr<Transport> transport;
  std::map<int, Connection> connections;
  std::map<PeerId, int> by_peer;
  int next_connection = 1;
  std::uint32_t generation = 0;
  std::string scene;                         // the scene clients must load
  std::shared_ptr<LoadOperation> loading;    // the server's own switch to it
  std::unordered_map<std::uint32_t, Handle<GameObject>> live;  // every networked object it serves
  double state_clock = 0, pose_clock = 0;
  WireWriter writer, part;
};

struct NetworkManager::Client {
  std::unique_ptr<Transport> transport;
  std::unique_ptr<os::NameLookup> lookup;
  PeerId server = 0;
  bool connected = false;
  std::uint32_t generation = 0;
  std::shared_ptr<LoadOperation> loading;  // the server's scene, held until read
  double server_time = -1;                 // the newest pose time heard, moving on with the clock
  double pose_clock = 0;
  int offences = 0;
  WireWriter writer;
};

namespace {

// The managers made on this thread (engines on other threads have their own list); find()
// picks the one of the engine asked about.
std::vector<NetworkManager*>& managers() {
  thread_local std::vector<NetworkManager*> all;
  return all;
}


NetworkIdentity* identity_of(const Component& c) { return c.game_object().get_component<NetworkIdentity>(); }

// The behaviour of `object` whose class has the remote call `id`.
Component* behaviour_with_call(NetworkIdentity& identity, std::int32_t id, const OperationInfo*& call) {
  for (Component* c : identity.networked_behaviours()) {
    if ((call = c->class_info().remote_call(id))) return c;
  }
  call = nullptr;
  return nullptr;
}

// True when every string among the values is within what a peer may send.
bool strings_within_bounds(std::span<const Value> values) {
  for (const Value& v : values) {
    if (const auto* s = std::get_if<std::string>(&v.storage()); s && s->size() > kMaxStringBytes) return false;
    if (const auto* list = std::get_if<ValueList>(&v.storage()); list && !strings_within_bounds(*list)) return false;
  }
  return true;
}

void write_states(WireWriter& out, WireWriter& part, NetworkIdentity& id, bool initial) {
  const auto behaviours = id.networked_behaviours();
  out.write_u8(static_cast<std::uint8_t>(behaviours.size()));
  for (Component* c : behaviours) {
    part.clear();
    write_state(*c, part, initial);
    out.write_packed_u32(static_cast<std::uint32_t>(part.size()));
    out.write_bytes(part.bytes());
  }
}

Pose pose_of(const GameObject& o) { return {o.transform().position(), o.transform().rotation()}; }

}  // namespace

// ---- life ---------------------------------------------------------------------------------

NetworkManager::NetworkManager() { managers().push_back(this); }

NetworkManager::~NetworkManager() { std::erase(managers(), this); }

NetworkManager* NetworkManager::find(Engine& engine) {
  for (auto it = managers().rbegin(); it != managers().rend(); ++it) {
    if (&(*it)->engine() == &engine && !(*it)->is_destroying()) return *it;
  }
  return nullptr;
}

void NetworkManager::on_destroy() {
  // The scene may be going down around this object: close the connections, touch no objects.
  if (client_ && client_->transport) client_->transport->close();
  client_.reset();
  client_active_ = false;
  if (server_) server_->transport->close();
  server_.reset();
  if (scene_hook_) engine().remove_scene_built_hook(scene_hook_);
  scene_hook_ = 0;
}

std::unique_ptr<Transport> NetworkManager::make_transport() {
  return factory_ ? factory_() : std::make_unique<EnetTransport>();
}

void NetworkManager::register_spawnables() {
  engine().spawnables().clear();
  if (player_template) engine().spawnables().add(player_template);
  for (const TemplateRef& t : spawnable_templates)
    if (t) engine().spawnables().add(t);
  keep_across_scenes(game_object());
  if (!scene_hook_) scene_hook_ = engine().add_scene_built_hook([this](Scene& s) { set_roles(s); });
}

// Every scene object with an identity learns this peer's roles before any of it runs.
void NetworkManager::set_roles(Scene& scene) {
  for (NetworkIdentity* id : scene.network_objects().all()) {
    id->set_server(is_server_active());
    id->set_client(client_active_);
    id->set_owner(NetworkIdentity::kNoOwner);
    id->set_authority(is_server_active());
  }
}

int NetworkManager::add_client_error_handler(std::function<void(int)> handler) {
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
  if (server_) return true;
  auto transport = make_transport();
  // Room for polite refusals beyond the maximum, so a full server says so.
  if (!transport->listen(static_cast<std::uint16_t>(network_port), static_cast<std::size_t>(max_connections) + 4)) {
    log_error("Server could not listen on port " + std::to_string(network_port));
    return false;
  }
  if (network_port == 0) network_port = transport->port();  // "any free port": now the one it is
  server_ = std::make_unique<Server>();
  server_->transport = std::move(transport);
  register_spawnables();
  server_->generation = 1;
  if (!online_scene.empty() && online_scene != engine().scene().name()) {
    server_->scene = online_scene;
    server_->loading = engine().scenes().load_async(online_scene);
  } else {
    server_->scene = engine().scene().name();
    set_roles(engine().scene());
    server_scene_loaded();
  }
  return true;
}

bool NetworkManager::start_host() {
  if (!start_server()) return false;
  client_active_ = true;
  local_connection_ = kLocalConnection;
  Connection local;
  local.id = kLocalConnection;
  local.local = true;
  server_->connections[kLocalConnection] = std::move(local);
  if (!server_->loading) {
    set_roles(engine().scene());
    make_ready(server_->connections[kLocalConnection]);
  }
  return true;
}

bool NetworkManager::start_client() {
  if (client_active_) return true;
  register_spawnables();
  client_ = std::make_unique<Client>();
  client_active_ = true;
  local_connection_ = -1;
  connection_end_.reset();
  client_->lookup = std::make_unique<os::NameLookup>(network_address);
  client_progress();
  return true;
}

void NetworkManager::client_connect(const os::Endpoint& server) {
  client_->transport = make_transport();
  const auto peer = client_->transport->connect(server, kProtocolVersion);
  if (!peer) {
    end_client(false);
    raise_client_error(client_error::kTimedOut);
    return;
  }
  client_->server = *peer;
}

void NetworkManager::stop_client() {
  if (server_ && client_active_ && !client_) {  // the host's own client: its player goes too
    server_drop(kLocalConnection);
    client_active_ = false;
    return;
  }
  if (!client_) return;
  end_client(true);
}

void NetworkManager::end_client(bool back_to_offline, bool server_gone) {
  const bool was_connected = client_ && client_->connected;
  if (client_ && client_->transport) {
    if (was_connected && !server_gone) client_->transport->disconnect(client_->server, CloseReason::Closed);
    client_->transport->flush();
    client_->transport->close();
  }
  client_.reset();
  client_active_ = false;
  // Spawned copies of the match go with the connection.
  std::vector<GameObject*> spawned;
  for (NetworkIdentity* id : engine().scene().network_objects().all())
    if (id->scene_index() == 0 && !server_) spawned.push_back(&id->game_object());
  for (GameObject* o : spawned) destroy(o);
  // A client that was in a match goes back to where it came from (a refusal while joining
  // leaves it where it is, with the error its handlers show).
  if (back_to_offline && was_connected && !offline_scene.empty() && engine().scene().name() != offline_scene)
    engine().scenes().load(offline_scene);
}

void NetworkManager::stop_host() {
  stop_client();
  stop_server();
}

void NetworkManager::stop_server() {
  if (!server_) return;
  for (auto& [id, c] : server_->connections)
    if (!c.local) server_->transport->disconnect(c.peer, CloseReason::Closed);
  server_->transport->flush();
  server_->transport->close();
  server_.reset();
  if (client_active_ && !client_) client_active_ = false;
}

bool NetworkManager::is_client_connected() const {
  if (client_) return client_->connected;
  return client_active_ && server_ != nullptr;
}

std::optional<CloseReason> NetworkManager::take_connection_end() { return std::exchange(connection_end_, std::nullopt); }

int NetworkManager::connection_count() const { return server_ ? static_cast<int>(server_->connections.size()) : 0; }

std::vector<NetworkManager::ConnectionInfo> NetworkManager::connections() const {
  std::vector<ConnectionInfo> out;
  if (!server_) return out;
  for (const auto& [id, c] : server_->connections) {
    const GameObject* player = c.player.get();
    out.push_back({id, c.local ? 0 : server_->transport->round_trip_ms(c.peer), c.ready, player ? player->name() : ""});
  }
  return out;
}

int NetworkManager::round_trip_ms(int connection) const {
  if (server_) {
    const auto it = server_->connections.find(connection);
    if (it == server_->connections.end() || it->second.local) return 0;
    return server_->transport->round_trip_ms(it->second.peer);
  }
  if (client_ && client_->connected) return client_->transport->round_trip_ms(client_->server);
  return 0;
}

TransportStats NetworkManager::traffic() const {
  TransportStats t;
  for (const Transport* tr : {server_ ? server_->transport.get() : nullptr, client_ ? client_->transport.get() : nullptr}) {
    if (!tr) continue;
    const TransportStats s = tr->stats();
    t.bytes_sent += s.bytes_sent;
    t.bytes_received += s.bytes_received;
    t.messages_sent += s.messages_sent;
    t.messages_received += s.messages_received;
  }
  return t;
}

// ---- the frame ----------------------------------------------------------------------------

void NetworkManager::on_frame() {
  if (server_) {
    if (server_->loading && server_->loading->is_done()) {
      server_->loading.reset();
      server_scene_loaded();
    }
    server_receive();
  }
  if (client_) {
    client_progress();
    if (client_) client_receive();
    if (client_) apply_poses();
  }
}

void NetworkManager::on_late_frame() {
  const double dt = engine().clock().unscaled_frame_time();
  if (server_) {
    forget_destroyed();
    server_->state_clock += dt;
    if (send_rate > 0 && server_->state_clock >= 1.0 / send_rate) {
      server_->state_clock = std::fmod(server_->state_clock, 1.0 / send_rate);
      send_states();
    }
    server_->pose_clock += dt;
    if (pose_rate > 0 && server_->pose_clock >= 1.0 / pose_rate) {
      server_->pose_clock = std::fmod(server_->pose_clock, 1.0 / pose_rate);
      send_poses();
    }
    server_->transport->flush();
  }
  if (client_ && client_->connected) {
    client_->pose_clock += dt;
    if (client_->server_time >= 0) client_->server_time += dt;
    if (pose_rate > 0 && client_->pose_clock >= 1.0 / pose_rate) {
      client_->pose_clock = std::fmod(client_->pose_clock, 1.0 / pose_rate);
      send_owner_poses();
    }
    client_->transport->flush();
  }
}

// ---- server: connections ------------------------------------------------------------------

void NetworkManager::server_receive() {
  while (server_) {
    auto e = server_->transport->poll();
    if (!e) return;
    switch (e->kind) {
      case TransportEvent::Kind::Connected:
        server_accept(e->peer, e->code);
        break;
      case TransportEvent::Kind::Disconnected:
        if (auto it = server_->by_peer.find(e->peer); it != server_->by_peer.end()) server_drop(it->second);
        break;
      case TransportEvent::Kind::Received:
        if (auto it = server_->by_peer.find(e->peer); it != server_->by_peer.end()) {
          auto c = server_->connections.find(it->second);
          if (c != server_->connections.end()) server_handle(c->second, *e);
        }
        break;
    }
  }
}

void NetworkManager::server_accept(PeerId peer, std::uint32_t version) {
  if (version != kProtocolVersion) {
    log_info("Refused a connection speaking version " + std::to_string(version));
    server_->transport->disconnect(peer, CloseReason::VersionMismatch);
    return;
  }
  if (connection_count() >= max_connections) {
    log_info("Refused a connection: the server is full");
    server_->transport->disconnect(peer, CloseReason::ServerFull);
    return;
  }
  Connection c;
  c.id = server_->next_connection++;
  c.peer = peer;
  server_->by_peer[peer] = c.id;
  log_info("Connection " + std::to_string(c.id) + " joined");
  // The newcomer loads the server's scene first; it is served once it reports ready.
  if (!server_->loading) send_scene_change(c);
  server_->connections[c.id] = std::move(c);
}

void NetworkManager::server_drop(int connection) {
  auto it = server_->connections.find(connection);
  if (it == server_->connections.end()) return;
  log_info("Connection " + std::to_string(connection) + " left");
  // Its player leaves with it, everywhere; so do the other objects it owned.
  std::vector<GameObject*> owned;
  for (auto& [net_id, handle] : server_->live) {
    GameObject* o = handle.get();
    if (!o) continue;
    if (auto* id = o->get_component<NetworkIdentity>(); id && id->owner() == connection) owned.push_back(o);
  }
  server_->by_peer.erase(it->second.peer);
  server_->connections.erase(it);
  for (GameObject* o : owned) unspawn(*o);
}

void NetworkManager::offence(Connection& c, const std::string& what) {
  log_error("Dropped a message from connection " + std::to_string(c.id) + ": " + what);
  ++refused_messages_;
  if (++c.offences < kMaxOffences || c.local) return;
  log_error("Closing connection " + std::to_string(c.id) + ": too many bad messages");
  const int id = c.id;
  server_->transport->disconnect(c.peer, CloseReason::Misbehaved);
  server_drop(id);
}

void NetworkManager::server_handle(Connection& c, const TransportEvent& e) {
  if (e.data.empty()) return offence(c, "empty message");
  WireReader r(std::span<const std::uint8_t>(e.data).subspan(1));
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Command:
      return server_command(c, r);
    case MessageType::Ready:
      return server_ready(c, r);
    case MessageType::OwnerPose:
      return server_owner_pose(c, r);
    case MessageType::ClientCall: {
      std::uint32_t call_id = 0, net_id = 0;
      r.read_packed_u32(call_id);
      r.read_packed_u32(net_id);
      const OperationInfo* call = nullptr;
      NetworkIdentity* id = engine().scene().network_objects().find(net_id);
      if (r.ok() && id && behaviour_with_call(*id, static_cast<std::int32_t>(call_id), call))
        log_error("RPC " + call->name + " called on server.");
      return offence(c, "a client call sent to the server");
    }
    default:
      return offence(c, "unknown message type " + std::to_string(e.data[0]));
  }
}

void NetworkManager::server_command(Connection& c, WireReader& r) {
  std::uint32_t call_id = 0, net_id = 0;
  if (!r.read_packed_u32(call_id) || !r.read_packed_u32(net_id)) return offence(c, "truncated command");
  NetworkIdentity* id = engine().scene().network_objects().find(net_id);
  if (!id) return;  // destroyed while the command was on its way: nobody's fault
  const OperationInfo* call = nullptr;
  Component* target = behaviour_with_call(*id, static_cast<std::int32_t>(call_id), call);
  if (!target) return offence(c, "unknown call " + std::to_string(static_cast<std::int32_t>(call_id)));
  if (call->remote != RemoteKind::Command) return offence(c, call->name + " is not a server command");
  if (call->requires_owner && id->owner() != c.id) {
    return offence(c, "Command " + call->name + " on " + id->game_object().name() + " refused: connection " +
                          std::to_string(c.id) + " does not own it");
  }
  std::vector<Value> args;
  if (!read_call_arguments(r, *call, &engine().scene().network_objects(), args) || !r.at_end())
    return offence(c, "malformed arguments of " + call->name);
  if (!strings_within_bounds(args)) return offence(c, "a string over " + std::to_string(kMaxStringBytes) + " bytes in " + call->name);
  call->invoke(*target, args);
}

void NetworkManager::server_ready(Connection& c, WireReader& r) {
  std::uint32_t generation = 0;
  if (!r.read_packed_u32(generation) || !r.at_end()) return offence(c, "malformed ready");
  if (generation != server_->generation || c.ready) return;  // an old scene's, or twice
  if (server_->loading) return;  // the server is still switching; the scene-loaded step serves it
  make_ready(c);
}

// Sends every networked object to a connection that has the server's scene, then its player.
void NetworkManager::make_ready(Connection& c) {
  c.ready = true;
  c.observed.clear();
  if (!c.local) {
    for (NetworkIdentity* id : engine().scene().network_objects().all())
      if (id->net_id() != 0 && !id->is_destroying()) spawn_on(c, *id);
  }
  if (player_template) {
    InstantiateOptions options = next_start_position();
    GameObject* player = engine().scene().instantiate(player_template->prototype(), options);
    if (player) {
      c.player = Handle<GameObject>(player);
      spawn(*player, c.id);
    }
  }
}

// The scene's start positions in turn; none: where the template puts the player.
InstantiateOptions NetworkManager::next_start_position() {
  InstantiateOptions options;
  const auto starts = engine().scene().find_components<NetworkStartPosition>();
  if (starts.empty()) return options;
  const NetworkStartPosition* start = starts[next_start_++ % starts.size()];
  options.position = start->transform().position();
  options.rotation = start->transform().rotation();
  return options;
}

void NetworkManager::server_scene_loaded() {
  server_->generation++;
  server_->live.clear();
  for (NetworkIdentity* id : engine().scene().network_objects().all()) server_->live[id->net_id()] = Handle<GameObject>(&id->game_object());
  for (auto& [cid, c] : server_->connections) {
    c.ready = false;
    c.observed.clear();
    if (!c.local) send_scene_change(c);  // whoever was ready in the old scene loads the new one
  }
  if (auto it = server_->connections.find(kLocalConnection); it != server_->connections.end()) make_ready(it->second);
}

void NetworkManager::send_scene_change(const Connection& c) {
  WireWriter& w = server_->writer;
  w.clear();
  write_scene_change(w, {server_->scene, server_->generation, c.id});
  server_->transport->send(c.peer, Channel::Reliable, w.bytes());
}

void NetworkManager::server_change_scene(const std::string& scene) {
  if (!server_) {
    log_error("Cannot change the server's scene: no server is running");
    return;
  }
  server_->scene = scene;
  for (auto& [cid, c] : server_->connections) c.ready = false;
  server_->loading = engine().scenes().load_async(scene);
}

// ---- server: objects ----------------------------------------------------------------------

bool NetworkManager::spawn(GameObject& object, int owner) {
  if (!server_) {
    log_error("Cannot spawn " + object.name() + ": no server is running");
    return false;
  }
  NetworkIdentity* id = object.get_component<NetworkIdentity>();
  if (!id) {
    log_error("Cannot spawn " + object.name() + ": it has no NetworkIdentity");
    return false;
  }
  if (id->asset_id() == 0 || !engine().spawnables().find(id->asset_id())) {
    log_error("Cannot spawn " + object.name() + ": its template is not spawnable");
    return false;
  }
  if (id->net_id() == 0 && !id->set_net_id(engine().scene().network_objects().next_free_id())) return false;
  id->set_server(true);
  id->set_client(client_active_);
  id->set_owner(owner);
  const bool host_owns = owner == NetworkIdentity::kNoOwner || (owner == kLocalConnection && client_active_);
  id->set_authority(host_owns);
  id->set_local_player(owner == kLocalConnection && client_active_);
  server_->live[id->net_id()] = Handle<GameObject>(&object);
  for (auto& [cid, c] : server_->connections)
    if (c.ready && !c.local) spawn_on(c, *id);
  for (Component* b : id->networked_behaviours()) clear_dirty(*b);
  if (id->is_local_player()) send_message(object, "OnStartLocalPlayer");
  return true;
}

void NetworkManager::spawn_on(Connection& c, NetworkIdentity& id) {
  WireWriter& w = server_->writer;
  w.clear();
  w.write_u8(static_cast<std::uint8_t>(MessageType::Spawn));
  w.write_packed_u32(id.net_id());
  w.write_packed_u32(id.scene_index() != 0 ? 0 : id.asset_id());
  w.write_packed_i32(id.owner());
  w.write_vec3(id.transform().position());
  w.write_quat(id.transform().rotation());
  write_states(w, server_->part, id, /*initial=*/true);
  server_->transport->send(c.peer, Channel::Reliable, w.bytes());
  c.observed.insert(id.net_id());
}

void NetworkManager::disconnect(int connection) {
  if (!server_) return;
  const auto it = server_->connections.find(connection);
  if (it == server_->connections.end()) return;
  if (it->second.local) return stop_client();
  server_->transport->disconnect(it->second.peer, CloseReason::Closed);
  server_drop(connection);
}

void NetworkManager::unspawn(GameObject& object) {
  NetworkIdentity* id = object.get_component<NetworkIdentity>();
  if (server_ && id && id->net_id() != 0) {
    WireWriter& w = server_->writer;
    w.clear();
    w.write_u8(static_cast<std::uint8_t>(MessageType::Destroy));
    w.write_packed_u32(id->net_id());
    for (auto& [cid, c] : server_->connections) {
      if (!c.local && c.observed.erase(id->net_id())) server_->transport->send(c.peer, Channel::Reliable, w.bytes());
    }
    server_->live.erase(id->net_id());
  }
  destroy(&object);
}

// Objects the game destroyed by itself (a shell that ended) are destroyed on every client.
void NetworkManager::forget_destroyed() {
  std::vector<std::uint32_t> gone;
  for (auto& [net_id, handle] : server_->live) {
    const GameObject* o = handle.get();
    if (!o || o->is_destroying()) gone.push_back(net_id);
  }
  if (gone.empty()) return;
  WireWriter& w = server_->writer;
  for (std::uint32_t net_id : gone) {
    server_->live.erase(net_id);
    w.clear();
    w.write_u8(static_cast<std::uint8_t>(MessageType::Destroy));
    w.write_packed_u32(net_id);
    for (auto& [cid, c] : server_->connections)
      if (!c.local && c.observed.erase(net_id)) server_->transport->send(c.peer, Channel::Reliable, w.bytes());
  }
}

void NetworkManager::send_states() {
  // One message for every client: the objects whose state changed, each once.
  WireWriter& w = server_->writer;
  w.clear();
  w.write_u8(static_cast<std::uint8_t>(MessageType::State));
  std::vector<NetworkIdentity*> changed;
  for (auto& [net_id, handle] : server_->live) {
    GameObject* o = handle.get();
    NetworkIdentity* id = o ? o->get_component<NetworkIdentity>() : nullptr;
    if (!id) continue;
    for (Component* b : id->networked_behaviours()) {
      if (dirty_mask(*b) != 0) {
        changed.push_back(id);
        break;
      }
    }
  }
  if (changed.empty()) return;
  w.write_packed_u32(static_cast<std::uint32_t>(changed.size()));
  for (NetworkIdentity* id : changed) {
    w.write_packed_u32(id->net_id());
    const auto behaviours = id->networked_behaviours();
    w.write_u8(static_cast<std::uint8_t>(behaviours.size()));
    for (std::size_t i = 0; i < behaviours.size(); ++i) {
      server_->part.clear();
      write_state(*behaviours[i], server_->part, /*initial=*/false);
      w.write_u8(static_cast<std::uint8_t>(i));
      w.write_packed_u32(static_cast<std::uint32_t>(server_->part.size()));
      w.write_bytes(server_->part.bytes());
      clear_dirty(*behaviours[i]);
    }
  }
  // A client that has not seen an object skips its entry; it gets the whole state when
  // the object is spawned on it.
  for (auto& [cid, c] : server_->connections)
    if (c.ready && !c.local) server_->transport->send(c.peer, Channel::Reliable, w.bytes());
}

void NetworkManager::send_poses() {
  const auto time_ms = static_cast<std::uint32_t>(engine().clock().unscaled_time() * 1000.0);
  std::vector<std::pair<NetworkIdentity*, NetworkPose*>> moving;
  for (auto& [net_id, handle] : server_->live) {
    GameObject* o = handle.get();
    if (!o || !o->active_in_hierarchy()) continue;
    if (auto* pose = o->get_component<NetworkPose>()) moving.push_back({o->get_component<NetworkIdentity>(), pose});
  }
  if (moving.empty()) return;
  WireWriter& w = server_->writer;
  for (auto& [cid, c] : server_->connections) {
    if (!c.ready || c.local) continue;
    w.clear();
    w.write_u8(static_cast<std::uint8_t>(MessageType::Poses));
    w.write_packed_u32(time_ms);
    std::uint32_t count = 0;
    for (auto& [id, pose] : moving) count += c.observed.count(id->net_id()) != 0 && (id->owner() != c.id || pose->needs_correction);
    if (count == 0) continue;
    w.write_packed_u32(count);
    for (auto& [id, pose] : moving) {
      if (!c.observed.count(id->net_id())) continue;
      const bool own = id->owner() == c.id;
      if (own && !pose->needs_correction) continue;  // the owner moves it itself
      write_pose_entry(w, {id->net_id(), pose_of(id->game_object()), own});
      if (own) pose->needs_correction = false;
    }
    server_->transport->send(c.peer, Channel::Unreliable, w.bytes());
  }
}

// Whether `position` is at one of the scene's start positions (within a couple of metres).
bool NetworkManager::at_start_position(Vec3 position) const {
  constexpr float kReach = 2.5f;
  for (const NetworkStartPosition* start : engine().scene().find_components<NetworkStartPosition>())
    if ((start->transform().position() - position).length() <= kReach) return true;
  return false;
}

// An owner's report of its own object's pose, taken only within what it could have driven
// (or, when the game allows it, at a start position: a respawn).
void NetworkManager::server_owner_pose(Connection& c, WireReader& r) {
  std::uint32_t tick = 0;
  PoseEntry e;
  if (!r.read_packed_u32(tick) || !read_pose_entry(r, e) || !r.at_end()) return offence(c, "malformed pose");
  NetworkIdentity* id = engine().scene().network_objects().find(e.net_id);
  if (!id) return;
  if (id->owner() != c.id) return offence(c, "pose of " + id->game_object().name() + " it does not own");
  auto* pose = id->game_object().get_component<NetworkPose>();
  if (!pose) return offence(c, "pose of " + id->game_object().name() + ", which has none");
  const double now = engine().clock().unscaled_time();
  const Pose current = pose_of(id->game_object());
  const double elapsed = pose->accepted_time < 0 ? 1.0 : now - pose->accepted_time;
  const float reach = pose->max_speed * static_cast<float>(elapsed + 0.25) + 0.5f;
  const float moved = (e.pose.position - current.position).length();
  if (!(moved <= reach) && pose->allow_jump_to_start && at_start_position(e.pose.position)) {
    pose->allow_jump_to_start = false;
  } else if (!(moved <= reach)) {
    log_error("Refused the pose of " + id->game_object().name() + ": " + std::to_string(moved) + " m in " +
              std::to_string(elapsed) + " s");
    pose->needs_correction = true;
    return;
  }
  pose->accepted_time = now;
  id->transform().set_position(e.pose.position);
  id->transform().set_rotation(e.pose.rotation);
}

void NetworkManager::send_to_ready(Channel channel, std::span<const std::uint8_t> message, std::uint32_t observed_id) {
  for (auto& [cid, c] : server_->connections)
    if (c.ready && !c.local && c.observed.count(observed_id)) server_->transport->send(c.peer, channel, message);
}

// ---- remote calls -------------------------------------------------------------------------

bool NetworkManager::issue_command(Component& behaviour, std::string_view name, std::span<const Value> args) {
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
  NetworkIdentity* id = identity_of(behaviour);
  if (!id || id->net_id() == 0 || !client_ || !client_->connected) {
    log_error("Command function " + std::string(name) + " called on an object the server does not know.");
    return false;
  }
  WireWriter& w = client_->writer;
  w.clear();
  w.write_u8(static_cast<std::uint8_t>(MessageType::Command));
  w.write_packed_i32(call->remote_id);
  w.write_packed_u32(id->net_id());
  if (!write_call_arguments(w, *call, args)) {
    log_error("Command function " + std::string(name) + ": arguments that do not fit");
    return false;
  }
  return client_->transport->send(client_->server, call->channel == 0 ? Channel::Reliable : Channel::Unreliable, w.bytes());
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
  NetworkIdentity* id = identity_of(behaviour);
  if (id && id->net_id() != 0) {
    WireWriter& w = server_->writer;
    w.clear();
    w.write_u8(static_cast<std::uint8_t>(MessageType::ClientCall));
    w.write_packed_i32(call->remote_id);
    w.write_packed_u32(id->net_id());
    if (!write_call_arguments(w, *call, args)) {
      log_error("RPC Function " + std::string(name) + ": arguments that do not fit");
      return false;
    }
    send_to_ready(call->channel == 0 ? Channel::Reliable : Channel::Unreliable, w.bytes(), id->net_id());
  }
  if (client_active_) call_operation(behaviour, name, args);  // the host's own client's copy
  return true;
}

// ---- client -------------------------------------------------------------------------------

// Waits for the server's address, then for the scene the server sent.
void NetworkManager::client_progress() {
  if (client_->lookup) {
    if (!client_->lookup->is_done()) return;
    const auto address = client_->lookup->address();
    client_->lookup.reset();
    if (!address) {
      log_error("Could not resolve the server's address " + network_address);
      end_client(false);
      raise_client_error(client_error::kNameLookupFailed);
      return;
    }
    client_connect({*address, static_cast<std::uint16_t>(network_port)});
    return;
  }
  if (client_->loading && client_->loading->is_ready() && client_->loading->held()) client_->loading->release();
  if (client_->loading && client_->loading->is_done()) {
    const bool failed = client_->loading->failed();
    client_->loading.reset();
    if (failed) {
      log_error("Could not load the server's scene");
      return;
    }
    WireWriter& w = client_->writer;
    w.clear();
    write_ready(w, client_->generation);
    client_->transport->send(client_->server, Channel::Reliable, w.bytes());
  }
}

void NetworkManager::client_receive() {
  while (client_ && client_->transport) {
    auto e = client_->transport->poll();
    if (!e) return;
    client_handle(*e);
  }
}

void NetworkManager::client_handle(const TransportEvent& e) {
  switch (e.kind) {
    case TransportEvent::Kind::Connected:
      client_->connected = true;
      log_info("Connected to the server");
      return;
    case TransportEvent::Kind::Disconnected: {
      const bool was_connected = client_->connected;
      const auto reason = static_cast<CloseReason>(e.code);
      if (was_connected && (reason == CloseReason::Lost || reason == CloseReason::Closed)) connection_end_ = reason;
      end_client(/*back_to_offline=*/true, /*server_gone=*/true);
      switch (reason) {
        case CloseReason::ServerFull: return raise_client_error(client_error::kServerFull);
        case CloseReason::VersionMismatch: return raise_client_error(client_error::kVersionMismatch);
        case CloseReason::Misbehaved: return raise_client_error(client_error::kBadMessage);
        case CloseReason::Lost: return raise_client_error(client_error::kTimedOut);
        case CloseReason::Closed:
          if (was_connected) log_info("The server closed the connection");
          return;
      }
      return;
    }
    case TransportEvent::Kind::Received:
      break;
  }
  if (e.data.empty()) return client_offence("empty message");
  const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(e.data).subspan(1);
  WireReader r(body);
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Spawn: return client_spawn(r, body);
    case MessageType::Destroy: return client_destroy(r);
    case MessageType::State: return client_state(r, body);
    case MessageType::SceneChange: return client_scene_change(r);
    case MessageType::ClientCall: return client_call(r);
    case MessageType::Poses: return client_poses(r);
    case MessageType::Command: {
      std::uint32_t call_id = 0, net_id = 0;
      r.read_packed_u32(call_id);
      r.read_packed_u32(net_id);
      const OperationInfo* call = nullptr;
      NetworkIdentity* id = engine().scene().network_objects().find(net_id);
      if (r.ok() && id && behaviour_with_call(*id, static_cast<std::int32_t>(call_id), call))
        log_error("Command " + call->name + " called on client.");
      return client_offence("a server command sent to a client");
    }
    default:
      return client_offence("unknown message type " + std::to_string(e.data[0]));
  }
}

void NetworkManager::client_offence(const std::string& what) {
  log_error("Dropped a message from the server: " + what);
  if (++client_->offences < kMaxOffences) return;
  log_error("Leaving the server: too many bad messages");
  if (client_->connected) connection_end_ = CloseReason::Misbehaved;
  end_client(true);
  raise_client_error(client_error::kBadMessage);
}

void NetworkManager::client_scene_change(WireReader& r) {
  SceneChange change;
  if (!read_scene_change(r, change)) return client_offence("malformed scene change");
  client_->generation = change.generation;
  local_connection_ = change.connection;
  // The scene's objects come from the server once this peer reports ready.
  client_->loading = engine().scenes().load_async(change.scene, LoadMode::Hold);
  if (!client_->loading) client_offence("an unknown scene " + change.scene);
}

// One behaviour's state form in a message: a packed length and that many bytes.
static bool take_form(WireReader& r, std::span<const std::uint8_t> body, std::span<const std::uint8_t>& form) {
  std::uint32_t length = 0;
  if (!r.read_packed_u32(length) || length > r.remaining()) return false;
  form = body.subspan(body.size() - r.remaining(), length);
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint8_t skipped = 0;
    r.read_u8(skipped);
  }
  return r.ok();
}

void NetworkManager::client_spawn(WireReader& r, std::span<const std::uint8_t> body) {
  std::uint32_t net_id = 0, asset_id = 0;
  std::int32_t owner = 0;
  Vec3 position;
  Quat rotation;
  std::uint8_t count = 0;
  if (!r.read_packed_u32(net_id) || !r.read_packed_u32(asset_id) || !r.read_packed_i32(owner) || !r.read_vec3(position) ||
      !r.read_quat(rotation) || !r.read_u8(count) || net_id == 0 || count > kMaxBehavioursPerObject)
    return client_offence("malformed spawn");
  std::vector<std::span<const std::uint8_t>> forms(count);
  for (auto& form : forms)
    if (!take_form(r, body, form)) return client_offence("malformed spawn state");
  if (!r.at_end()) return client_offence("malformed spawn");

  const bool yours = owner == local_connection_;
  bool states_ok = true;
  auto take_states = [&](GameObject& object) {
    NetworkIdentity* id = object.get_component<NetworkIdentity>();
    if (!id) {
      states_ok = false;
      return;
    }
    id->set_client(true);
    id->set_server(false);
    id->set_owner(owner);
    id->set_local_player(yours);
    id->set_authority(yours);
    const auto behaviours = id->networked_behaviours();
    if (behaviours.size() != forms.size()) {
      states_ok = false;
      return;
    }
    for (std::size_t i = 0; i < forms.size() && states_ok; ++i) {
      WireReader fr(forms[i]);
      states_ok = read_state(*behaviours[i], fr, /*initial=*/true) && fr.at_end();
    }
  };

  if (asset_id == 0) {  // an object of the scene file: every peer has it already
    GameObject* o = engine().scene().network_objects().find_object(net_id);
    if (!o) return client_offence("a scene object " + std::to_string(net_id) + " this scene does not have");
    o->transform().set_pose(position, rotation);
    take_states(*o);
    if (!states_ok) return client_offence("malformed state of " + o->name());
    if (yours) send_message(*o, "OnStartLocalPlayer");
    return;
  }
  const TemplateRef t = engine().spawnables().find(asset_id);
  if (!t) return client_offence("unknown asset id " + std::to_string(asset_id));
  if (engine().scene().network_objects().find(net_id)) return client_offence("a second spawn of " + std::to_string(net_id));
  InstantiateOptions options;
  options.position = position;
  options.rotation = rotation;
  options.net_id = net_id;
  options.prepare = take_states;
  GameObject* copy = engine().scene().instantiate(t->prototype(), options);
  if (!copy || !states_ok) {
    if (copy) destroy(copy);
    return client_offence("malformed state of a spawned " + t->name());
  }
  if (yours) send_message(*copy, "OnStartLocalPlayer");
}

void NetworkManager::client_destroy(WireReader& r) {
  std::uint32_t net_id = 0;
  if (!r.read_packed_u32(net_id) || !r.at_end()) return client_offence("malformed destroy");
  if (GameObject* o = engine().scene().network_objects().find_object(net_id)) destroy(o);
}

void NetworkManager::client_state(WireReader& r, std::span<const std::uint8_t> body) {
  std::uint32_t count = 0;
  if (!r.read_packed_u32(count) || count > r.remaining()) return client_offence("malformed state");
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t net_id = 0;
    std::uint8_t behaviours = 0;
    if (!r.read_packed_u32(net_id) || !r.read_u8(behaviours)) return client_offence("malformed state");
    NetworkIdentity* id = engine().scene().network_objects().find(net_id);
    const auto targets = id ? id->networked_behaviours() : std::vector<Component*>{};
    for (std::uint8_t b = 0; b < behaviours; ++b) {
      std::uint8_t index = 0;
      std::span<const std::uint8_t> form;
      if (!r.read_u8(index) || !take_form(r, body, form)) return client_offence("malformed state");
      if (!id) continue;  // not spawned here (yet or any more): its whole state comes with its spawn
      if (index >= targets.size()) return client_offence("state of a behaviour " + id->game_object().name() + " lacks");
      WireReader fr(form);
      if (!read_state(*targets[index], fr, /*initial=*/false) || !fr.at_end())
        return client_offence("malformed state of " + id->game_object().name());
    }
  }
  if (!r.at_end()) client_offence("malformed state");
}

void NetworkManager::client_call(WireReader& r) {
  std::uint32_t call_id = 0, net_id = 0;
  if (!r.read_packed_u32(call_id) || !r.read_packed_u32(net_id)) return client_offence("truncated client call");
  NetworkIdentity* id = engine().scene().network_objects().find(net_id);
  if (!id) return;  // destroyed here while the call was on its way
  const OperationInfo* call = nullptr;
  Component* target = behaviour_with_call(*id, static_cast<std::int32_t>(call_id), call);
  if (!target) return client_offence("unknown call " + std::to_string(static_cast<std::int32_t>(call_id)));
  if (call->remote != RemoteKind::ClientCall) return client_offence(call->name + " is not a client call");
  std::vector<Value> args;
  if (!read_call_arguments(r, *call, &engine().scene().network_objects(), args) || !r.at_end() ||
      !strings_within_bounds(args))
    return client_offence("malformed arguments of " + call->name);
  call->invoke(*target, args);
}

void NetworkManager::client_poses(WireReader& r) {
  std::uint32_t time_ms = 0, count = 0;
  // The narrowest entry is seven bytes: a count the message cannot hold is refused unread.
  if (!r.read_packed_u32(time_ms) || !r.read_packed_u32(count) || count > r.remaining() / 7)
    return client_offence("malformed poses");
  const double time = time_ms / 1000.0;
  for (std::uint32_t n = 0; n < count; ++n) {
    PoseEntry e;
    if (!read_pose_entry(r, e)) return client_offence("malformed poses");
    NetworkIdentity* id = engine().scene().network_objects().find(e.net_id);
    auto* pose = id ? id->game_object().get_component<NetworkPose>() : nullptr;
    if (!pose) continue;
    if (id->has_authority()) {
      // The server refused where this peer put its own object: take the server's.
      if (e.correction) id->transform().set_pose(e.pose.position, e.pose.rotation);
      continue;
    }
    pose->add_sample(time, e.pose);
  }
  if (!r.at_end()) return client_offence("malformed poses");
  if (time > client_->server_time) client_->server_time = time;
}

// Other peers' objects are shown a little in the past, between two poses the server sent.
void NetworkManager::apply_poses() {
  if (client_->server_time < 0) return;
  const double at = client_->server_time - interpolation_delay;
  for (NetworkIdentity* id : engine().scene().network_objects().all()) {
    if (id->has_authority()) continue;
    auto* pose = id->game_object().get_component<NetworkPose>();
    if (!pose) continue;
    if (const auto p = pose->sample_at(at)) id->transform().set_pose(p->position, p->rotation);
  }
}

// This client's own objects: it moves them and tells the server where they are.
void NetworkManager::send_owner_poses() {
  const auto time_ms = static_cast<std::uint32_t>(engine().clock().unscaled_time() * 1000.0);
  for (NetworkIdentity* id : engine().scene().network_objects().all()) {
    if (!id->has_authority() || !id->game_object().get_component<NetworkPose>()) continue;
    WireWriter& w = client_->writer;
    w.clear();
    w.write_u8(static_cast<std::uint8_t>(MessageType::OwnerPose));
    w.write_packed_u32(time_ms);
    write_pose_entry(w, {id->net_id(), pose_of(id->game_object()), false});
    client_->transport->send(client_->server, Channel::Unreliable, w.bytes());
  }
}

void NetworkManager::describe(ClassBuilder<NetworkManager>& c) {
  c.field("network_address", &NetworkManager::network_address)
      .field("network_port", &NetworkManager::network_port)
      .field("max_connections", &NetworkManager::max_connections)
      .field("online_scene", &NetworkManager::online_scene)
      .field("offline_scene", &NetworkManager::offline_scene)
      .field("player_template", &NetworkManager::player_template)
      .field("spawnable_templates", &NetworkManager::spawnable_templates)
      .field("send_rate", &NetworkManager::send_rate)
      .field("pose_rate", &NetworkManager::pose_rate)
      .field("interpolation_delay", &NetworkManager::interpolation_delay)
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
