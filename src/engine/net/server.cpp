/*
 * Runs the server's side of a networked game over a Transport: it admits connections, sends them
 * the scene and its objects, and then sends snapshots tick by tick. receive takes in transport
 * events and finished scene loads; send_due clears out stalled joins and destroyed objects, then
 * runs the tick that is due. A connection must report ready before spawns, snapshots and calls
 * reach it. The methods share live_ (served objects by network id), generation_ (which scene load
 * a message belongs to) and scratch buffers that hold one message at a time. offence and drop can
 * erase a connection, so a Connection reference may dangle after either.
 */
#include "engine/net/server.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/content_hash.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/net/network_start_position.h"
#include "engine/net/protocol.h"
#include "engine/net/remote_calls.h"
#include "engine/net/replication.h"

namespace engine::net {
namespace {

// Snapshots a connection may still acknowledge: about a second's worth.
constexpr std::size_t kKeptSnapshots = 32;
// An owner's report must be stamped within this much of the server's time (ahead, behind).
constexpr double kMostAhead = 0.25, kMostBehind = 1.0;

// Each behaviour is written into `part` first because its length goes before its bytes and is
// known only once it is encoded. A behaviour that writes nothing still takes its place with a
// length of 0, so the entries stay in step with the count. `out` and `part` must be different
// writers.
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

// The connect code is taken once here, and accept compares it with the code each newcomer
// presents.
Server::Server(NetworkManager& manager, std::unique_ptr<Transport> transport)
    : manager_(manager), transport_(std::move(transport)), connect_code_(connect_code()) {}

Server::~Server() = default;

Engine& Server::engine() const { return manager_.engine(); }

// Seconds since start() was called, on the engine's unscaled clock. Ticks, join timeouts and the
// stamps in messages are measured on this scale.
double Server::now() const { return engine().clock().unscaled_time() - started_; }

// started_ is set first because now() counts from it. The generation begins at 1 and scene_loaded
// raises it, so the first scene served has generation 2. With switch_to_it the rest waits until
// receive sees the load finished; otherwise the scene already open is served at once.
void Server::start(const std::string& scene, bool switch_to_it) {
  started_ = engine().clock().unscaled_time();
  owners_.set_interval(manager_.tick_rate > 0 ? 1.0 / manager_.tick_rate : 1.0 / 30);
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

// The local connection has no peer, so paths that send through the transport leave it out. If a
// scene is still loading, scene_loaded makes it ready later; making it ready here would put its
// player in the scene being left.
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

// Gives 0 for an unknown connection and for the local one, which has no peer to measure.
int Server::round_trip_ms(int connection) const {
  const auto it = connections_.find(connection);
  if (it == connections_.end() || it->second.local) return 0;
  return transport_->round_trip_ms(it->second.peer);
}

// ---- the frame ----------------------------------------------------------------------------

void Server::receive() {
  // A finished load is handled before the events, so a message polled in the same frame meets the
  // new scene and its generation.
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
        // The connection is looked up afresh for each event, since handling an earlier one may
        // have closed it. What is still queued from that peer then finds no entry and is ignored.
        if (auto it = by_peer_.find(e->peer); it != by_peer_.end()) {
          auto c = connections_.find(it->second);
          if (c != connections_.end()) handle(c->second, *e);
        }
        break;
    }
  }
}

// The objects that clients move are shown here as their other copies are everywhere: from the
// poses reported, a little in the past.
void Server::show_owned_objects(double dt) {
  // Until owners_ has started there is no time to show. Objects the server has authority over are
  // passed over below, because their transforms are the source of the poses and not a copy.
  if (!owners_.started()) return;
  shown_time_ = owners_.shown_time(now(), dt);
  for (auto& [net_id, handle] : live_) {
    GameObject* o = handle.get();
    NetworkIdentity* id = o ? o->get_component<NetworkIdentity>() : nullptr;
    auto* pose = o ? o->get_component<NetworkPose>() : nullptr;
    if (!id || !pose || id->has_authority() || pose->follow != NetworkPose::Follow::Snapshots) continue;
    if (const auto p = pose->shown(shown_time_, dt)) o->transform().set_pose(p->position, p->rotation);
  }
}

// Destroyed objects are taken out of live_ before the tick, so the clients are sent the destroy
// ahead of the next snapshot, which no longer holds the object.
void Server::send_due() {
  close_stalled_joins();
  forget_destroyed();
  // Ticks follow the server's time: a long frame skips the ticks it missed.
  const double rate = manager_.tick_rate > 0 ? manager_.tick_rate : 30;
  // The +1 makes the first tick 1, which leaves 0 free to mean "no snapshot" in acked_tick and in
  // the header's baseline. At 30 ticks a second, time 1.01 gives tick 31; if the next frame comes
  // at 1.11 it runs tick 34 alone, and 32 and 33 are never sent.
  const auto tick = static_cast<std::uint32_t>(now() * rate) + 1;
  if (tick > tick_) run_tick(tick);
  transport_->flush();
}

// ---- joins and leaves ---------------------------------------------------------------------

void Server::accept(PeerId peer, std::uint32_t version) {
  if (version != connect_code_) {
    refusals_.write(0, "version", now(), "Refused a connection from a different build of the game (its code " +
                                             std::to_string(version) + ", this server's " +
                                             std::to_string(connect_code_) + ")");
    transport_->disconnect(peer, CloseReason::VersionMismatch);
    return;
  }
  // Joins still under way count apart from the joined: a server full of connections that
  // never finish joining still takes the next one, until they time out.
  if (joined_count() >= manager_.max_connections || joining_count() >= kMaxJoining) {
    // Being full takes precedence in the message when both limits are reached; the peer gets the
    // same close reason either way.
    const bool full = joined_count() >= manager_.max_connections;
    refusals_.write(0, full ? "full" : "joining", now(),
                    full ? "Refused a connection: the server is full"
                         : "Refused a connection: " + std::to_string(kMaxJoining) + " others are still joining");
    transport_->disconnect(peer, CloseReason::ServerFull);
    return;
  }
  Connection c;
  c.id = next_connection_++;
  c.peer = peer;
  c.joining_since = now();
  by_peer_[peer] = c.id;
  log_info("Connection " + std::to_string(c.id) + " joined");
  // The newcomer loads the server's scene first; it is served once it reports ready.
  if (!loading_) send_scene_change(c);
  // The scene change is sent before the move because it fills in c's counters, which then travel
  // into the map. While the server is loading nothing is sent here: scene_loaded sends the change
  // to every remote connection it finds.
  connections_[c.id] = std::move(c);
}

// joined_before keeps a connection counted while it loads a new scene and is not ready. Without it
// a scene change would empty the count and let newcomers take the places of players still loading.
int Server::joined_count() const {
  int n = 0;
  for (const auto& [id, c] : connections_) n += c.ready || c.local || c.joined_before;
  return n;
}

int Server::joining_count() const { return connection_count() - joined_count(); }

// A connection that has not reported ready within kJoinTimeout of being sent the scene goes.
// While the server itself is switching scenes nobody can finish, so nobody is timed out.
void Server::close_stalled_joins() {
  if (loading_) return;
  // The ids are collected first because drop erases from connections_, which must not happen while
  // the loop walks it. A connection that had joined before is given kSceneChangeTimeout, a
  // newcomer kJoinTimeout.
  std::vector<int> stalled;
  for (const auto& [id, c] : connections_)
    if (!c.ready && !c.local && now() - c.joining_since > (c.joined_before ? kSceneChangeTimeout : kJoinTimeout))
      stalled.push_back(id);
  for (int id : stalled) {
    const double allowed = connections_.at(id).joined_before ? kSceneChangeTimeout : kJoinTimeout;
    refusals_.write(0, "stalled", now(),
                    "Closed connection " + std::to_string(id) + ": it did not finish loading the scene within " +
                        std::to_string(int(allowed)) + " s");
    transport_->disconnect(connections_.at(id).peer, CloseReason::JoinTimedOut);
    drop(id);
  }
}

// Safe to call with an id that is already gone: it does nothing. Any Connection reference to this
// id is dead afterwards, so callers copy the id and return straight away.
void Server::drop(int connection) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  log_info("Connection " + std::to_string(connection) + " left");
  // Its player leaves with it, everywhere; so do the other objects it owned.
  std::vector<GameObject*> owned;
  // The owned objects are gathered before any is removed, since unspawn erases from live_. The
  // connection is erased before the unspawns, so the destroy messages go to the others and not to
  // the one leaving.
  for (auto& [net_id, handle] : live_) {
    GameObject* o = handle.get();
    if (!o) continue;
    if (auto* id = o->get_component<NetworkIdentity>(); id && id->owner() == connection) owned.push_back(o);
  }
  by_peer_.erase(it->second.peer);
  refusals_.forget(connection);
  connections_.erase(it);
  for (GameObject* o : owned) unspawn(*o);
}

void Server::disconnect(int connection) {
  const auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  transport_->disconnect(it->second.peer, CloseReason::Closed);
  drop(connection);
}

// Counts and logs a bad message, and closes the connection once its offences add up to too many.
// The local connection is never closed for them. `c` may be gone on return, so callers must not
// touch it again; most return this call directly.
void Server::offence(Connection& c, const std::string& what, const std::string& kind) {
  manager_.count_refused_message();
  refusals_.write(c.id, kind, now(), "Dropped a message from connection " + std::to_string(c.id) + ": " + what);
  if (c.local || !c.offences.add(now())) return;
  log_error("Closing connection " + std::to_string(c.id) + ": too many bad messages");
  // The id is copied and the peer disconnected before drop, which destroys `c`.
  const int id = c.id;
  transport_->disconnect(c.peer, CloseReason::Misbehaved);
  drop(id);
}

// The first byte is the message type and the reader starts just after it. The empty check must
// come first, as both the type and the subspan need at least one byte.
void Server::handle(Connection& c, const TransportEvent& e) {
  if (e.data.empty()) return offence(c, "empty message", "empty");
  WireReader r(std::span<const std::uint8_t>(e.data).subspan(1));
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Command:
      return on_command(c, r);
    case MessageType::Ready:
      return on_ready(c, r);
    case MessageType::ClientTick:
      return on_client_tick(c, r);
    case MessageType::ClientCall: {
      CallHeader h;
      const OperationInfo* call = nullptr;
      // A client call is an offence whatever it holds. The lookup only serves to name the call in
      // the log when the header, object and call are all recognised.
      NetworkIdentity* id = read_call_header(r, h) ? network_objects(engine().scene()).find(h.net_id) : nullptr;
      if (id && behaviour_with_call(*id, h.call_id, call)) log_error("RPC " + call->name + " called on server.");
      return offence(c, "a client call sent to the server", "client call");
    }
    default:
      return offence(c, "unknown message type " + std::to_string(e.data[0]), "type");
  }
}

void Server::on_ready(Connection& c, WireReader& r) {
  std::uint32_t generation = 0;
  if (!r.read_packed_u32(generation) || !r.at_end()) return offence(c, "malformed ready", "ready");
  if (generation != generation_ || c.ready) return;  // an old scene's, or twice
  if (loading_) return;  // the server is still switching; the scene-loaded step serves it
  // The limit is checked again because accept lets in joins up to kMaxJoining beside the joined.
  // With a limit of 8 and 7 joined, two newcomers may both be loading: the first to report ready
  // becomes the eighth, the second is refused here. `c` is not yet in the count, and a connection
  // returning from a scene change skips the check.
  if (!c.joined_before && joined_count() >= manager_.max_connections) {
    // Others finished joining first.
    log_info("Refused connection " + std::to_string(c.id) + ": the server filled up while it joined");
    const int id = c.id;
    transport_->disconnect(c.peer, CloseReason::ServerFull);
    return drop(id);
  }
  make_ready(c);
}

// Sends every networked object to a connection that has the server's scene, then its player.
void Server::make_ready(Connection& c) {
  // ready is set before the player is spawned because spawn sends only to ready connections;
  // otherwise the newcomer would never be sent its own player. The existing objects go first, and
  // the loop runs before the player exists, so the player is not sent twice.
  c.ready = true;
  c.joined_before = true;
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
  // The default is the next in turn, kept when the loop finds none free. With 3 positions and
  // next_start_ at 2, the loop tries 2, then 0, then 1; if 2 is taken and 0 is free, it picks 0
  // and next_start_ becomes 1. The modulo also copes with next_start_ equal to the size, and with
  // a new scene that has fewer positions.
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

// Raising the generation first makes any ready or tick report from the old scene recognisable as
// stale. live_ is then rebuilt from the new scene before anyone is served. Remote connections must
// load and report ready again, while the local one shares this scene and is made ready at once,
// after the others were reset.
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

// Forgets what the connection held of the old scene: sent snapshots, acknowledged tick and spawn
// numbers. With no baseline left, its first snapshot in the new scene cannot be a difference from
// the old one. world_sent is not reset, so the numbering of world messages runs on across scenes.
// The join timeout starts afresh.
void Server::send_scene_change(Connection& c) {
  writer_.clear();
  write_scene_change(writer_, {scene_, generation_, c.id});
  c.sent.clear();
  c.acked_tick = 0;
  c.spawned_at.clear();
  c.joining_since = now();
  send_world(c, writer_.bytes());
}

// Counts the messages the transport accepted on the world channel. The client reports how many it
// has taken, and comparing the two tells which spawns it has; a message sent on this channel by
// another route would throw the count off.
void Server::send_world(Connection& c, std::span<const std::uint8_t> message) {
  if (transport_->send(c.peer, Channel::World, message)) ++c.world_sent;
}

void Server::change_scene(const std::string& scene) {
  scene_ = scene;
  // Clearing ready at once stops spawns, snapshots and calls to the connections while the scene
  // loads, and makes their tick reports be ignored. scene_loaded sends them the new scene when the
  // load is done.
  for (auto& [cid, c] : connections_) c.ready = false;
  loading_ = engine().scenes().load_async(scene);
}

// ---- objects ------------------------------------------------------------------------------

bool Server::spawn(GameObject& object, int owner) {
  // The checks come before any state is changed, so an object without an identity or a spawnable
  // template is left as it was. An object that already has a network id keeps it; only id 0 is
  // given a free one.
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
  // The server has authority over objects nobody owns and over those of the local connection while
  // hosting. A remote connection's object is moved by its owner's reports instead.
  const bool host_owns = owner == NetworkIdentity::kNoOwner || (owner == kLocalConnection && hosting);
  id->set_authority(host_owns);
  id->set_local_player(owner == kLocalConnection && hosting);
  live_[id->net_id()] = Handle<GameObject>(&object);
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local) spawn_on(c, *id);
  // Dirty bits are cleared after the spawns are sent, since the initial form already carried every
  // replicated field.
  for (Component* b : id->networked_behaviours()) clear_dirty(*b);
  if (id->is_local_player()) send_message(object, "OnStartLocalPlayer");
  return true;
}

void Server::spawn_on(Connection& c, NetworkIdentity& id) {
  writer_.clear();
  writer_.write_u8(static_cast<std::uint8_t>(MessageType::Spawn));
  writer_.write_packed_u32(id.net_id());
  // An object placed in the scene is written with asset id 0, and one made from a template with
  // its template's id.
  writer_.write_packed_u32(id.scene_index() != 0 ? 0 : id.asset_id());
  writer_.write_packed_i32(id.owner());
  writer_.write_packed_u32(to_ms(now()));
  writer_.write_vec3(id.transform().position());
  writer_.write_quat(id.transform().rotation());
  write_states(writer_, part_, id, /*initial=*/true);
  send_world(c, writer_.bytes());
  // The spawn's own number is recorded, so this must follow send_world, which raises the count. If
  // the scene change was message 1 and this spawn is message 2, the object enters the connection's
  // snapshots once it reports 2 world messages taken.
  c.spawned_at[id.net_id()] = c.world_sent;
  c.observed.insert(id.net_id());
}

void Server::unspawn(GameObject& object) {
  NetworkIdentity* id = object.get_component<NetworkIdentity>();
  // The clients are told while the network id can still be read. Taking the object out of live_
  // here also keeps forget_destroyed from announcing it a second time.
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
  writer_.write_packed_u32(to_ms(now()));
  for (auto& [cid, c] : connections_) {
    // erase returns 0 when the connection was never sent this object, so it gets no destroy for
    // it. For the others the same call removes the record, which makes a repeated destroy
    // harmless.
    if (c.local || !c.observed.erase(net_id)) continue;
    c.spawned_at.erase(net_id);
    send_world(c, writer_.bytes());
  }
}

// Objects the game destroyed by itself (a shell that ended) are destroyed on every client.
void Server::forget_destroyed() {
  // Ids are gathered first, because erasing from live_ inside the loop would break its iteration.
  // An empty handle and an object marked for destruction are treated alike.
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

// ---- snapshots ----------------------------------------------------------------------------

// What a snapshot holds of one object at the tick: its pose (a client's object at the time its
// owner stamped it) and every replicated field's wire value.
ObjectSnapshot Server::snapshot_of(NetworkIdentity& id, std::uint32_t tick_ms) const {
  ObjectSnapshot out;
  GameObject& o = id.game_object();
  if (auto* pose = o.get_component<NetworkPose>(); pose && pose->follow == NetworkPose::Follow::Snapshots) {
    // An accepted_time below 0 means no report has been accepted yet; the object's current pose is
    // used until then.
    const bool reported = !id.has_authority() && pose->accepted_time >= 0;
    const Pose p = reported ? pose->accepted_pose : pose_of(o);
    out.pose = quantize(p.position, p.rotation);
    // The difference is taken in unsigned milliseconds and then read as signed. A report stamped
    // at 9900 ms in a tick at 10000 ms gives -100.
    if (reported) out.own_time_ms = static_cast<std::int32_t>(to_ms(pose->accepted_time) - tick_ms);
  }
  // part_ is scratch space, cleared for each field, and its bytes are copied out before the next
  // one. A caller must not have anything in it that it still needs.
  WireWriter& part = const_cast<WireWriter&>(part_);
  for (Component* b : id.networked_behaviours()) {
    BehaviourFields& fields = out.fields.emplace_back();
    for (const FieldInfo* f : b->class_info().replicated_fields()) {
      part.clear();
      write_wire_value(part, f->type, f->get(*b));
      fields.emplace_back(part.bytes().begin(), part.bytes().end());
    }
  }
  return out;
}

void Server::run_tick(std::uint32_t tick) {
  tick_ = tick;
  const double tick_time = now();
  // One time is taken for the whole tick, so the objects' offsets and the snapshot header refer to
  // the same moment.
  tick_ms_ = to_ms(tick_time);
  // Every served object once, with the history of where the server's own ones stood.
  SnapshotObjects all;
  for (auto& [net_id, handle] : live_) {
    GameObject* o = handle.get();
    NetworkIdentity* id = o && o->active_in_hierarchy() ? o->get_component<NetworkIdentity>() : nullptr;
    if (!id || id->is_destroying()) continue;
    all[net_id] = snapshot_of(*id, tick_ms_);
    auto* pose = o->get_component<NetworkPose>();
    if (pose && id->has_authority() && pose->follow == NetworkPose::Follow::Snapshots)
      pose->add_sample(tick_time, pose_of(*o));
    // The snapshot holds each field's value, whether dirty or not, so the bits can be cleared
    // before anything is sent. What a connection lacks is worked out against its own baseline in
    // send_snapshot.
    for (Component* b : id->networked_behaviours()) clear_dirty(*b);
  }
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local) send_snapshot(c, tick, all);
}

void Server::send_snapshot(Connection& c, std::uint32_t tick, const SnapshotObjects& all) {
  // What this connection has: the objects whose spawn it took, without the poses of its own.
  SnapshotObjects mine;
  std::vector<PoseCorrection> corrections;
  for (const auto& [net_id, object] : all) {
    const auto spawned = c.spawned_at.find(net_id);
    // World messages and snapshots travel on separate channels, so a snapshot could arrive before
    // the spawn it depends on. An object spawned by message 5 is left out while the client has
    // reported only 4 taken.
    if (spawned == c.spawned_at.end() || spawned->second > c.world_taken) continue;
    ObjectSnapshot& entry = mine[net_id] = object;
    GameObject* o = live_.at(net_id).get();
    auto* id = o ? o->get_component<NetworkIdentity>() : nullptr;
    if (!id || id->owner() != c.id) continue;
    entry.pose.reset();  // the owner moves it itself
    entry.own_time_ms = 0;
    // The correction is repeated in each snapshot until a report from the owner is accepted, so
    // losing one snapshot does not lose it.
    if (auto* pose = o->get_component<NetworkPose>(); pose && pose->needs_correction)
      corrections.push_back({net_id, quantize(pose->accepted_pose.position, pose->accepted_pose.rotation)});
  }
  // The baseline must be a snapshot still kept. If nothing was acknowledged, or the acknowledged
  // one has been trimmed from c.sent, the pointer stays null and the header says 0. Ticks start at
  // 1, so an acked_tick of 0 matches none.
  const SnapshotObjects* baseline = nullptr;
  for (const auto& [t, objects] : c.sent)
    if (t == c.acked_tick) baseline = &objects;
  const double rate = manager_.tick_rate > 0 ? manager_.tick_rate : 30;
  SnapshotHeader header;
  header.tick = tick;
  header.baseline = baseline ? c.acked_tick : 0;
  header.generation = static_cast<std::uint8_t>(generation_);
  // The min keeps the unsigned subtraction from wrapping. A tick taken at 1010 ms with a nominal
  // time of 1000 gives 10; one at 999 gives 0 and not a huge number.
  header.time_offset_ms = tick_ms_ - std::min(tick_ms_, nominal_tick_ms(tick, rate));
  bits_.clear();
  bits_.write_bits(static_cast<std::uint32_t>(MessageType::Snapshot), 8);
  write_snapshot(bits_, header, mine, baseline, corrections);
  transport_->send(c.peer, Channel::Snapshots, bits_.bytes());
  // `baseline` points into c.sent, so the list is added to and trimmed only after the snapshot is
  // written. `mine` is moved away here and must not be used below.
  c.sent.emplace_back(tick, std::move(mine));
  while (c.sent.size() > kKeptSnapshots) c.sent.pop_front();
}

// Whether `position` is at one of the scene's start positions (within a couple of metres).
bool Server::at_start_position(Vec3 position) const {
  constexpr float kReach = 2.5f;
  for (const NetworkStartPosition* start : engine().scene().find_components<NetworkStartPosition>())
    if ((start->transform().position() - position).length() <= kReach) return true;
  return false;
}

// The generation is compared by its low 8 bits, as the snapshot header carries it, and before the
// counters, so a late report from the old scene is ignored and not punished.
void Server::on_client_tick(Connection& c, WireReader& r) {
  ClientTick t;
  if (!read_client_tick(r, t)) return offence(c, "malformed tick", "tick");
  if (t.generation != static_cast<std::uint8_t>(generation_) || !c.ready) return;  // the scene before
  if (t.world_taken > c.world_sent) return offence(c, "more of the world taken than was sent", "tick");
  if (t.snapshot > tick_) return offence(c, "a snapshot acknowledged that was never sent", "tick");
  // Both marks only move forward, so a report that arrives late cannot take back a spawn or return
  // to an older baseline.
  c.world_taken = std::max(c.world_taken, t.world_taken);
  if (t.snapshot > c.acked_tick) c.acked_tick = t.snapshot;
  // take_owner_sample may close the connection and leave `c` dangling. The id is copied
  // beforehand, and the loop looks it up before going on to the next sample.
  const int id = c.id;
  for (const OwnerSample& s : t.samples) {
    take_owner_sample(c, s);
    if (!connections_.count(id)) return;  // closed for its offences
  }
}

// An owner's report of its own object's pose, taken only within what it could have driven
// since the last one taken, by the owner's stamps (or, when the game allows it, at a start
// position: a respawn), and where the world lets it be. A refused report sends the owner back
// to where the server has its object.
void Server::take_owner_sample(Connection& c, const OwnerSample& s) {
  NetworkIdentity* id = network_objects(engine().scene()).find(s.net_id);
  if (!id) return;
  GameObject& object = id->game_object();
  if (id->owner() != c.id) return offence(c, "pose of " + object.name() + " it does not own", "pose");
  auto* pose = object.get_component<NetworkPose>();
  if (!pose) return offence(c, "pose of " + object.name() + ", which has none", "pose");
  const double arrived = now();
  const double stamp = from_ms(s.time_ms);
  // Stamps must strictly increase. A repeated report is counted as refused but is no offence.
  if (stamp <= pose->accepted_time) return manager_.count_refused_message();  // an old or repeated report
  // For a report arriving at 10.0, stamps from 9.0 to 10.25 are considered. One outside is dropped
  // without an offence or a correction.
  if (stamp > arrived + kMostAhead || stamp < arrived - kMostBehind) return;  // a clock far off
  const bool first = pose->accepted_time < 0;
  // Movement is measured from the last accepted pose; the first report has none, so it is measured
  // from where the object stands on the server.
  const Pose from = first ? pose_of(object) : pose->accepted_pose;
  std::string why;
  if (pose->budget.take(pose->limits(), stamp, from, s.pose, why)) {
    if (const auto* world = object.get_component<MovementWorld>())
      if (why = world->refusal(object, from, s.pose); !why.empty()) return refuse_pose(c, *pose, object.name() + " " + why);
  } else if (pose->allow_jump_to_start && at_start_position(s.pose.position)) {
    // The permission is spent on use, so one respawn allows one jump. The world's refusal is not
    // asked for on this path.
    pose->allow_jump_to_start = false;  // the respawn's jump
    pose->budget.refill(stamp);
  } else {
    return refuse_pose(c, *pose, object.name() + " " + why);
  }
  // Reached only by an accepted report. Clearing the flag ends the correction, and the next
  // refusal counts as a new incident.
  pose->needs_correction = false;
  pose->accepted_time = stamp;
  pose->accepted_pose = s.pose;
  owners_.heard(stamp, arrived);
  pose->add_sample(stamp, s.pose, owners_.started() ? std::optional<double>(shown_time_) : std::nullopt);
}

// One refusal of an incident costs: the reports that follow until the owner has taken the
// correction are its echo.
void Server::refuse_pose(Connection& c, NetworkPose& pose, const std::string& why) {
  const bool new_incident = !pose.needs_correction;
  pose.needs_correction = true;
  // Closing the connection also unspawns its objects, this pose's among them, so nothing may touch
  // `pose` or `c` after offence.
  if (new_incident) return offence(c, "the pose of " + why, "pose");
  manager_.count_refused_message();
}

// ---- calls --------------------------------------------------------------------------------

void Server::on_command(Connection& c, WireReader& r) {
  CallHeader h;
  if (!read_call_header(r, h)) return offence(c, "truncated command", "command");
  NetworkObjects& objects = network_objects(engine().scene());
  NetworkIdentity* id = objects.find(h.net_id);
  if (!id) return;  // destroyed while the command was on its way: nobody's fault
  const OperationInfo* call = nullptr;
  Component* target = behaviour_with_call(*id, h.call_id, call);
  if (!target) return offence(c, "unknown call " + std::to_string(h.call_id), "command");
  // The call is checked for its kind and owner before its arguments are read, so a refused command
  // never gets as far as invoke.
  if (call->remote != RemoteKind::Command) return offence(c, call->name + " is not a server command", "command");
  if (call->requires_owner && id->owner() != c.id) {
    return offence(c, "Command " + call->name + " on " + id->game_object().name() + " refused: connection " +
                          std::to_string(c.id) + " does not own it", call->name + " on " + id->game_object().name());
  }
  std::vector<Value> args;
  if (const std::string why = read_call_body(r, *call, objects, args); !why.empty()) return offence(c, why, "arguments");
  call->invoke(*target, args);
}

// Returns false only when the arguments do not fit. An object without a network id gives true with
// nothing sent.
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

// Connections that were not sent the object's spawn are passed over, since the call would name an
// id they do not know.
void Server::send_to_ready(Channel channel, std::span<const std::uint8_t> message, std::uint32_t observed_id) {
  for (auto& [cid, c] : connections_)
    if (c.ready && !c.local && c.observed.count(observed_id)) transport_->send(c.peer, channel, message);
}

}  // namespace engine::net
