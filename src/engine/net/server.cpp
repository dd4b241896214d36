#include "engine/net/server.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/net/network_start_position.h"
#include "engine/net/protocol.h"
#include "engine/net/remote_calls.h"
#include "engine/net/replication.h"

namespace engine::net {
namespace {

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

}  // namespace

Server::Server(NetworkManager& manager, std::unique_ptr<Transport> transport)
    : manager_(manager), transport_(std::move(transport)) {}

Server::~Server() = default;

Engine& Server::engine() const { return manager_.engine(); }

void Server::start(const std::string& scene, bool switch_to_it) {
  generation_ = 1;
  scene_ = scene;
  if (switch_to_it) {
    loading_ = engine().scenes().load_async(scene);
  } else {
    scene_loaded();
  }
}

void Server::stop() {
  for (auto& [id, c] : connections_)
    if (!c.local) transport_->disconnect(c.peer, CloseReason::Closed);
  transport_->flush();
  transport_->close();
}

void Server::add_local_connection() {
  Connection local;
  local.id = kLocalConnection;
  local.local = true;
  connections_[kLocalConnection] = std::move(local);
  if (!loading_) make_ready(connections_[kLocalConnection]);
}

bool Server::has_local_connection() const { return connections_.count(kLocalConnection) != 0; }

std::vector<ConnectionInfo> Server::connections() const {
  std::vector<ConnectionInfo> out;
  for (const auto& [id, c] : connections_) {
    const GameObject* player = c.player.get();
    out.push_back({id, c.local ? 0 : transport_->round_trip_ms(c.peer), c.ready, player ? player->name() : ""});
  }
  return out;
}

int Server::round_trip_ms(int connection) const {
  const auto it = connections_.find(connection);
  if (it == connections_.end() || it->second.local) return 0;
  return transport_->round_trip_ms(it->second.peer);
}

// ---- the frame ----------------------------------------------------------------------------

void Server::receive() {
  if (loading_ && loading_->is_done()) {
    loading_.reset();
    scene_loaded();
  }
  while (auto e = transport_->poll()) {
    switch (e->kind) {
      case TransportEvent::Kind::Connected:
        accept(e->peer, e->code);
        break;
      case TransportEvent::Kind::Disconnected:
        if (auto it = by_peer_.find(e->peer); it != by_peer_.end()) drop(it->second);
        break;
      case TransportEvent::Kind::Received:
        if (auto it = by_peer_.find(e->peer); it != by_peer_.end()) {
          auto c = connections_.find(it->second);
          if (c != connections_.end()) handle(c->second, *e);
        }
        break;
    }
  }
}

void Server::send_due(double dt) {
  forget_destroyed();
  state_clock_ += dt;
  if (manager_.send_rate > 0 && state_clock_ >= 1.0 / manager_.send_rate) {
    state_clock_ = std::fmod(state_clock_, 1.0 / manager_.send_rate);
    send_states();
  }
  pose_clock_ += dt;
  if (manager_.pose_rate > 0 && pose_clock_ >= 1.0 / manager_.pose_rate) {
    pose_clock_ = std::fmod(pose_clock_, 1.0 / manager_.pose_rate);
    send_poses();
  }
  transport_->flush();
}

// ---- joins and leaves ---------------------------------------------------------------------

void Server::accept(PeerId peer, std::uint32_t version) {
  if (version != kProtocolVersion) {
    log_info("Refused a connection speaking version " + std::to_string(version));
    transport_->disconnect(peer, CloseReason::VersionMismatch);
    return;
  }
  if (connection_count() >= manager_.max_connections) {
    log_info("Refused a connection: the server is full");
    transport_->disconnect(peer, CloseReason::ServerFull);
    return;
  }
  Connection c;
  c.id = next_connection_++;
  c.peer = peer;
  by_peer_[peer] = c.id;
  log_info("Connection " + std::to_string(c.id) + " joined");
  // The newcomer loads the server's scene first; it is served once it reports ready.
  if (!loading_) send_scene_change(c);
  connections_[c.id] = std::move(c);
}

void Server::drop(int connection) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  log_info("Connection " + std::to_string(connection) + " left");
  // Its player leaves with it, everywhere; so do the other objects it owned.
  std::vector<GameObject*> owned;
  for (auto& [net_id, handle] : live_) {
    GameObject* o = handle.get();
    if (!o) continue;
    if (auto* id = o->get_component<NetworkIdentity>(); id && id->owner() == connection) owned.push_back(o);
  }
  by_peer_.erase(it->second.peer);
  connections_.erase(it);
  for (GameObject* o : owned) unspawn(*o);
}

void Server::disconnect(int connection) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  transport_->disconnect(it->second.peer, CloseReason::Closed);
  drop(connection);
}

void Server::offence(Connection& c, const std::string& what) {
  log_error("Dropped a message from connection " + std::to_string(c.id) + ": " + what);
  manager_.count_refused_message();
  if (++c.offences < kMaxOffences || c.local) return;
  log_error("Closing connection " + std::to_string(c.id) + ": too many bad messages");
  const int id = c.id;
  transport_->disconnect(c.peer, CloseReason::Misbehaved);
  drop(id);
}

void Server::handle(Connection& c, const TransportEvent& e) {
  if (e.data.empty()) return offence(c, "empty message");
  WireReader r(std::span<const std::uint8_t>(e.data).subspan(1));
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Command:
      return on_command(c, r);
    case MessageType::Ready:
      return on_ready(c, r);
    case MessageType::OwnerPose:
      return on_owner_pose(c, r);
    case MessageType::ClientCall: {
      CallHeader h;
      const OperationInfo* call = nullptr;
      NetworkIdentity* id = read_call_header(r, h) ? network_objects(engine().scene()).find(h.net_id) : nullptr;
      if (id && behaviour_with_call(*id, h.call_id, call)) log_error("RPC " + call->name + " called on server.");
      return offence(c, "a client call sent to the server");
    }
    default:
      return offence(c, "unknown message type " + std::to_string(e.data[0]));
  }
}

void Server::on_ready(Connection& c, WireReader& r) {
  std::uint32_t generation = 0;
  if (!r.read_packed_u32(generation) || !r.at_end()) return offence(c, "malformed ready");
  if (generation != generation_ || c.ready) return;  // an old scene's, or twice
  if (loading_) return;  // the server is still switching; the scene-loaded step serves it
  make_ready(c);
}

// Sends every networked object to a connection that has the server's scene, then its player.
void Server::make_ready(Connection& c) {
  c.ready = true;
  c.observed.clear();
  if (!c.local) {
    for (NetworkIdentity* id : network_objects(engine().scene()).all())
      if (id->net_id() != 0 && !id->is_destroying()) spawn_on(c, *id);
  }
  if (manager_.player_template) {
    InstantiateOptions options = next_start_position();
    GameObject* player = engine().scene().instantiate(manager_.player_template->prototype(), options);
    if (player) {
      c.player = Handle<GameObject>(player);
      spawn(*player, c.id);
    }
  }
}

// The scene's start positions in turn, passing over those a tank stands on (when every one is
// taken, the next in turn); none: where the template puts the player.
InstantiateOptions Server::next_start_position() {
  InstantiateOptions options;
  const auto starts = engine().scene().find_components<NetworkStartPosition>();
  if (starts.empty()) return options;
  std::size_t chosen = next_start_ % starts.size();
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t i = (next_start_ + k) % starts.size();
    if (!start_position_taken(engine().scene(), starts[i]->transform().position())) {
      chosen = i;
      break;
    }
  }
  next_start_ = chosen + 1;
  const NetworkStartPosition* start = starts[chosen];
  options.position = start->transform().position();
  options.rotation = start->transform().rotation();
  return options;
}

void Server::scene_loaded() {
  generation_++;
  live_.clear();
  for (NetworkIdentity* id : network_objects(engine().scene()).all())
    live_[id->net_id()] = Handle<GameObject>(&id->game_object());
  for (auto& [cid, c] : connections_) {
    c.ready = false;
    c.observed.clear();
    if (!c.local) send_scene_change(c);  // whoever was ready in the old scene loads the new one
  }
  if (auto it = connections_.find(kLocalConnection); it != connections_.end()) make_ready(it->second);
}

void Server::send_scene_change(const Connection& c) {
  writer_.clear();
  write_scene_change(writer_, {scene_, generation_, c.id});
  transport_->send(c.peer, Channel::World, writer_.bytes());
}

void Server::change_scene(const std::string& scene) {
  scene_ = scene;
  for (auto& [cid, c] : connections_) c.ready = false;
  loading_ = engine().scenes().load_async(scene);
}

// ---- objects ------------------------------------------------------------------------------

bool Server::spawn(GameObject& object, int owner) {
  NetworkIdentity* id = object.get_component<NetworkIdentity>();
  if (!id) {
    log_error("Cannot spawn " + object.name() + ": it has no NetworkIdentity");
    return false;
  }
  if (id->asset_id() == 0 || !manager_.spawnables().find(id->asset_id())) {
    log_error("Cannot spawn " + object.name() + ": its template is not spawnable");
    return false;
  }
  if (id->net_id() == 0 && !id->set_net_id(network_objects(engine().scene()).next_free_id())) return false;
  const bool hosting = manager_.is_client_active();
  id->set_server(true);
  id->set_client(hosting);
  id->set_owner(owner);
  const bool host_owns = owner == NetworkIdentity::kNoOwner || (owner == kLocalConnection && hosting);
  id->set_authority(host_owns);
  id->set_local_player(owner == kLocalConnection && hosting);
  live_[id->net_id()] = Handle<GameObject>(&object);
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local) spawn_on(c, *id);
  for (Component* b : id->networked_behaviours()) clear_dirty(*b);
  if (id->is_local_player()) send_message(object, "OnStartLocalPlayer");
  return true;
}

void Server::spawn_on(Connection& c, NetworkIdentity& id) {
  writer_.clear();
  writer_.write_u8(static_cast<std::uint8_t>(MessageType::Spawn));
  writer_.write_packed_u32(id.net_id());
  writer_.write_packed_u32(id.scene_index() != 0 ? 0 : id.asset_id());
  writer_.write_packed_i32(id.owner());
  writer_.write_vec3(id.transform().position());
  writer_.write_quat(id.transform().rotation());
  write_states(writer_, part_, id, /*initial=*/true);
  transport_->send(c.peer, Channel::World, writer_.bytes());
  c.observed.insert(id.net_id());
}

void Server::unspawn(GameObject& object) {
  NetworkIdentity* id = object.get_component<NetworkIdentity>();
  if (id && id->net_id() != 0) {
    send_destroy(id->net_id());
    live_.erase(id->net_id());
  }
  destroy(&object);
}

void Server::send_destroy(std::uint32_t net_id) {
  writer_.clear();
  writer_.write_u8(static_cast<std::uint8_t>(MessageType::Destroy));
  writer_.write_packed_u32(net_id);
  for (auto& [cid, c] : connections_)
    if (!c.local && c.observed.erase(net_id)) transport_->send(c.peer, Channel::World, writer_.bytes());
}

// Objects the game destroyed by itself (a shell that ended) are destroyed on every client.
void Server::forget_destroyed() {
  std::vector<std::uint32_t> gone;
  for (auto& [net_id, handle] : live_) {
    const GameObject* o = handle.get();
    if (!o || o->is_destroying()) gone.push_back(net_id);
  }
  for (std::uint32_t net_id : gone) {
    live_.erase(net_id);
    send_destroy(net_id);
  }
}

void Server::send_states() {
  // One message for every client: the objects whose state changed, each once.
  std::vector<NetworkIdentity*> changed;
  for (auto& [net_id, handle] : live_) {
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
  writer_.clear();
  writer_.write_u8(static_cast<std::uint8_t>(MessageType::State));
  writer_.write_packed_u32(static_cast<std::uint32_t>(changed.size()));
  for (NetworkIdentity* id : changed) {
    writer_.write_packed_u32(id->net_id());
    const auto behaviours = id->networked_behaviours();
    writer_.write_u8(static_cast<std::uint8_t>(behaviours.size()));
    for (std::size_t i = 0; i < behaviours.size(); ++i) {
      part_.clear();
      write_state(*behaviours[i], part_, /*initial=*/false);
      writer_.write_u8(static_cast<std::uint8_t>(i));
      writer_.write_packed_u32(static_cast<std::uint32_t>(part_.size()));
      writer_.write_bytes(part_.bytes());
      clear_dirty(*behaviours[i]);
    }
  }
  // A client that has not seen an object skips its entry; it gets the whole state when
  // the object is spawned on it.
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local) transport_->send(c.peer, Channel::World, writer_.bytes());
}

// ---- poses --------------------------------------------------------------------------------

void Server::send_poses() {
  const auto time_ms = static_cast<std::uint32_t>(engine().clock().unscaled_time() * 1000.0);
  std::vector<std::pair<NetworkIdentity*, NetworkPose*>> moving;
  for (auto& [net_id, handle] : live_) {
    GameObject* o = handle.get();
    if (!o || !o->active_in_hierarchy()) continue;
    if (auto* pose = o->get_component<NetworkPose>()) moving.push_back({o->get_component<NetworkIdentity>(), pose});
  }
  if (moving.empty()) return;
  for (auto& [cid, c] : connections_) {
    if (!c.ready || c.local) continue;
    writer_.clear();
    writer_.write_u8(static_cast<std::uint8_t>(MessageType::Poses));
    writer_.write_packed_u32(time_ms);
    std::uint32_t count = 0;
    for (auto& [id, pose] : moving)
      count += c.observed.count(id->net_id()) != 0 && (id->owner() != c.id || pose->needs_correction);
    if (count == 0) continue;
    writer_.write_packed_u32(count);
    for (auto& [id, pose] : moving) {
      if (!c.observed.count(id->net_id())) continue;
      const bool own = id->owner() == c.id;
      if (own && !pose->needs_correction) continue;  // the owner moves it itself
      write_pose_entry(writer_, {id->net_id(), pose_of(id->game_object()), own});
      if (own) pose->needs_correction = false;
    }
    transport_->send(c.peer, Channel::Snapshots, writer_.bytes());
  }
}

// Whether `position` is at one of the scene's start positions (within a couple of metres).
bool Server::at_start_position(Vec3 position) const {
  constexpr float kReach = 2.5f;
  for (const NetworkStartPosition* start : engine().scene().find_components<NetworkStartPosition>())
    if ((start->transform().position() - position).length() <= kReach) return true;
  return false;
}

// An owner's report of its own object's pose, taken only within what it could have driven
// (or, when the game allows it, at a start position: a respawn).
void Server::on_owner_pose(Connection& c, WireReader& r) {
  std::uint32_t tick = 0;
  PoseEntry e;
  if (!r.read_packed_u32(tick) || !read_pose_entry(r, e) || !r.at_end()) return offence(c, "malformed pose");
  NetworkIdentity* id = network_objects(engine().scene()).find(e.net_id);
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

// ---- calls --------------------------------------------------------------------------------

void Server::on_command(Connection& c, WireReader& r) {
  CallHeader h;
  if (!read_call_header(r, h)) return offence(c, "truncated command");
  NetworkObjects& objects = network_objects(engine().scene());
  NetworkIdentity* id = objects.find(h.net_id);
  if (!id) return;  // destroyed while the command was on its way: nobody's fault
  const OperationInfo* call = nullptr;
  Component* target = behaviour_with_call(*id, h.call_id, call);
  if (!target) return offence(c, "unknown call " + std::to_string(h.call_id));
  if (call->remote != RemoteKind::Command) return offence(c, call->name + " is not a server command");
  if (call->requires_owner && id->owner() != c.id) {
    return offence(c, "Command " + call->name + " on " + id->game_object().name() + " refused: connection " +
                          std::to_string(c.id) + " does not own it");
  }
  std::vector<Value> args;
  if (const std::string why = read_call_body(r, *call, objects, args); !why.empty()) return offence(c, why);
  call->invoke(*target, args);
}

bool Server::send_client_call(Component& behaviour, const OperationInfo& call, std::span<const Value> args) {
  const auto* id = behaviour.game_object().get_component<NetworkIdentity>();
  if (!id || id->net_id() == 0) return true;  // not networked (yet): only the host's own copy runs it
  if (!write_call_message(writer_, MessageType::ClientCall, call, id->net_id(), args)) {
    log_error("RPC Function " + call.name + ": arguments that do not fit");
    return false;
  }
  send_to_ready(channel_of(call), writer_.bytes(), id->net_id());
  return true;
}

void Server::send_to_ready(Channel channel, std::span<const std::uint8_t> message, std::uint32_t observed_id) {
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local && c.observed.count(observed_id)) transport_->send(c.peer, channel, message);
}

}  // namespace engine::net
