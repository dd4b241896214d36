#include "engine/net/client.h"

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
#include "engine/net/protocol.h"
#include "engine/net/remote_calls.h"
#include "engine/net/replication.h"
#include "engine/os/name_lookup.h"

namespace engine::net {
namespace {

// How long, and how many, calls wait for the spawn of their object.
constexpr double kHeldCallSeconds = 5.0;
constexpr std::size_t kMaxHeldCalls = 256;

// One behaviour's state form in a message: a packed length and that many bytes.
bool take_form(WireReader& r, std::span<const std::uint8_t> body, std::span<const std::uint8_t>& form) {
  std::uint32_t length = 0;
  if (!r.read_packed_u32(length) || length > r.remaining()) return false;
  form = body.subspan(body.size() - r.remaining(), length);
  for (std::uint32_t i = 0; i < length; ++i) {
    std::uint8_t skipped = 0;
    r.read_u8(skipped);
  }
  return r.ok();
}

}  // namespace

Client::Client(NetworkManager& manager)
    : manager_(manager), lookup_(std::make_unique<os::NameLookup>(manager.network_address)) {}

Client::~Client() = default;

Engine& Client::engine() const { return manager_.engine(); }

int Client::round_trip_ms() const { return connected_ && transport_ ? transport_->round_trip_ms(server_) : 0; }

TransportStats Client::stats() const { return transport_ ? transport_->stats() : TransportStats{}; }

void Client::end(ClientEnding ending) {
  ending.was_connected = connected_;
  if (transport_) {
    if (connected_ && !ending.server_gone) transport_->disconnect(server_, CloseReason::Closed);
    transport_->flush();
    transport_->close();
  }
  connected_ = false;
  loading_.reset();
  ending_ = ending;
}

void Client::close(bool tell_server) { end({.server_gone = !tell_server}); }

// ---- the frame ----------------------------------------------------------------------------

void Client::receive() {
  progress();
  while (!ending_ && transport_) {
    auto e = transport_->poll();
    if (!e) break;
    handle(*e);
  }
  if (!ending_) apply_poses();
}

void Client::send_due(double dt) {
  if (ending_ || !connected_) return;
  pose_clock_ += dt;
  if (server_time_ >= 0) server_time_ += dt;
  if (manager_.pose_rate > 0 && pose_clock_ >= 1.0 / manager_.pose_rate) {
    pose_clock_ = std::fmod(pose_clock_, 1.0 / manager_.pose_rate);
    send_owner_poses();
  }
  transport_->flush();
}

// Waits for the server's address, then for the scene the server sent.
void Client::progress() {
  if (ending_) return;
  if (lookup_) {
    if (!lookup_->is_done()) return;
    const auto address = lookup_->address();
    lookup_.reset();
    if (!address) {
      log_error("Could not resolve the server's address " + manager_.network_address);
      return end({.error = client_error::kNameLookupFailed});
    }
    connect({*address, static_cast<std::uint16_t>(manager_.network_port)});
    return;
  }
  if (loading_ && loading_->is_ready() && loading_->held()) loading_->release();
  if (loading_ && loading_->is_done()) {
    const bool failed = loading_->failed();
    loading_.reset();
    if (failed) {
      log_error("Could not load the server's scene");
      return;
    }
    writer_.clear();
    write_ready(writer_, generation_);
    transport_->send(server_, Channel::World, writer_.bytes());
  }
}

void Client::connect(const os::Endpoint& server) {
  transport_ = manager_.make_transport();
  const auto peer = transport_->connect(server, kProtocolVersion);
  if (!peer) return end({.error = client_error::kTimedOut});
  server_ = *peer;
}

void Client::on_disconnected(CloseReason reason) {
  ClientEnding ending{.server_gone = true};
  if (connected_ && (reason == CloseReason::Lost || reason == CloseReason::Closed)) ending.how = reason;
  switch (reason) {
    case CloseReason::ServerFull: ending.error = client_error::kServerFull; break;
    case CloseReason::VersionMismatch: ending.error = client_error::kVersionMismatch; break;
    case CloseReason::Misbehaved: ending.error = client_error::kBadMessage; break;
    case CloseReason::Lost:
    case CloseReason::JoinTimedOut: ending.error = client_error::kTimedOut; break;
    case CloseReason::Closed:
      if (connected_) log_info("The server closed the connection");
      break;
  }
  end(ending);
}

void Client::offence(const std::string& what) {
  log_error("Dropped a message from the server: " + what);
  if (++offences_ < kMaxOffences) return;
  log_error("Leaving the server: too many bad messages");
  ClientEnding ending{.error = client_error::kBadMessage};
  if (connected_) ending.how = CloseReason::Misbehaved;
  end(ending);
}

void Client::handle(const TransportEvent& e) {
  switch (e.kind) {
    case TransportEvent::Kind::Connected:
      connected_ = true;
      log_info("Connected to the server");
      return;
    case TransportEvent::Kind::Disconnected:
      return on_disconnected(static_cast<CloseReason>(e.code));
    case TransportEvent::Kind::Received:
      break;
  }
  if (e.data.empty()) return offence("empty message");
  const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(e.data).subspan(1);
  WireReader r(body);
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Spawn: return on_spawn(r, body);
    case MessageType::Destroy: return on_destroy(r);
    case MessageType::State: return on_state(r, body);
    case MessageType::SceneChange: return on_scene_change(r);
    case MessageType::ClientCall: return on_call(r, e);
    case MessageType::Poses: return on_poses(r);
    case MessageType::Command: {
      CallHeader h;
      const OperationInfo* call = nullptr;
      NetworkIdentity* id = read_call_header(r, h) ? network_objects(engine().scene()).find(h.net_id) : nullptr;
      if (id && behaviour_with_call(*id, h.call_id, call)) log_error("Command " + call->name + " called on client.");
      return offence("a server command sent to a client");
    }
    default:
      return offence("unknown message type " + std::to_string(e.data[0]));
  }
}

// ---- the server's scene and objects -------------------------------------------------------

void Client::on_scene_change(WireReader& r) {
  SceneChange change;
  if (!read_scene_change(r, change)) return offence("malformed scene change");
  generation_ = change.generation;
  // The old scene's objects and the calls waiting for them go with it.
  held_calls_.clear();
  held_count_ = 0;
  destroyed_.clear();
  manager_.set_local_connection(change.connection);
  // The scene's objects come from the server once this peer reports ready.
  loading_ = engine().scenes().load_async(change.scene, LoadMode::Hold);
  if (!loading_) offence("an unknown scene " + change.scene);
}

void Client::on_spawn(WireReader& r, std::span<const std::uint8_t> body) {
  std::uint32_t net_id = 0, asset_id = 0;
  std::int32_t owner = 0;
  Vec3 position;
  Quat rotation;
  std::uint8_t count = 0;
  if (!r.read_packed_u32(net_id) || !r.read_packed_u32(asset_id) || !r.read_packed_i32(owner) || !r.read_vec3(position) ||
      !r.read_quat(rotation) || !r.read_u8(count) || net_id == 0 || count > kMaxBehavioursPerObject)
    return offence("malformed spawn");
  std::vector<std::span<const std::uint8_t>> forms(count);
  for (auto& form : forms)
    if (!take_form(r, body, form)) return offence("malformed spawn state");
  if (!r.at_end()) return offence("malformed spawn");

  const bool yours = owner == manager_.local_connection();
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

  NetworkObjects& objects = network_objects(engine().scene());
  if (asset_id == 0) {  // an object of the scene file: every peer has it already
    GameObject* o = objects.find_object(net_id);
    if (!o) return offence("a scene object " + std::to_string(net_id) + " this scene does not have");
    o->transform().set_pose(position, rotation);
    take_states(*o);
    if (!states_ok) return offence("malformed state of " + o->name());
    if (yours) send_message(*o, "OnStartLocalPlayer");
    return run_held_calls(net_id);
  }
  const TemplateRef t = manager_.spawnables().find(asset_id);
  if (!t) return offence("unknown asset id " + std::to_string(asset_id));
  if (objects.find(net_id)) return offence("a second spawn of " + std::to_string(net_id));
  InstantiateOptions options;
  options.position = position;
  options.rotation = rotation;
  options.prepare = [&](GameObject& object) {
    if (auto* id = object.get_component<NetworkIdentity>()) id->set_net_id(net_id);
    take_states(object);
  };
  GameObject* copy = engine().scene().instantiate(t->prototype(), options);
  if (!copy || !states_ok) {
    if (copy) destroy(copy);
    return offence("malformed state of a spawned " + t->name());
  }
  if (yours) send_message(*copy, "OnStartLocalPlayer");
  run_held_calls(net_id);
}

void Client::on_destroy(WireReader& r) {
  std::uint32_t net_id = 0;
  if (!r.read_packed_u32(net_id) || !r.at_end()) return offence("malformed destroy");
  if (GameObject* o = network_objects(engine().scene()).find_object(net_id)) destroy(o);
  destroyed_.insert(net_id);
  held_count_ -= held_calls_.count(net_id) ? held_calls_[net_id].size() : 0;
  held_calls_.erase(net_id);
}

void Client::on_state(WireReader& r, std::span<const std::uint8_t> body) {
  std::uint32_t count = 0;
  if (!r.read_packed_u32(count) || count > r.remaining()) return offence("malformed state");
  NetworkObjects& objects = network_objects(engine().scene());
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t net_id = 0;
    std::uint8_t behaviours = 0;
    if (!r.read_packed_u32(net_id) || !r.read_u8(behaviours)) return offence("malformed state");
    NetworkIdentity* id = objects.find(net_id);
    const auto targets = id ? id->networked_behaviours() : std::vector<Component*>{};
    for (std::uint8_t b = 0; b < behaviours; ++b) {
      std::uint8_t index = 0;
      std::span<const std::uint8_t> form;
      if (!r.read_u8(index) || !take_form(r, body, form)) return offence("malformed state");
      if (!id) continue;  // not spawned here (yet or any more): its whole state comes with its spawn
      if (index >= targets.size()) return offence("state of a behaviour " + id->game_object().name() + " lacks");
      WireReader fr(form);
      if (!read_state(*targets[index], fr, /*initial=*/false) || !fr.at_end())
        return offence("malformed state of " + id->game_object().name());
    }
  }
  if (!r.at_end()) offence("malformed state");
}

// ---- calls --------------------------------------------------------------------------------

void Client::on_call(WireReader& r, const TransportEvent& e) {
  CallHeader h;
  if (!read_call_header(r, h)) return offence("truncated client call");
  NetworkObjects& objects = network_objects(engine().scene());
  NetworkIdentity* id = objects.find(h.net_id);
  if (!id) return hold_call(h.net_id, e);
  const OperationInfo* call = nullptr;
  Component* target = behaviour_with_call(*id, h.call_id, call);
  if (!target) return offence("unknown call " + std::to_string(h.call_id));
  if (call->remote != RemoteKind::ClientCall) return offence(call->name + " is not a client call");
  std::vector<Value> args;
  if (!read_call_body(r, *call, objects, args).empty()) return offence("malformed arguments of " + call->name);
  call->invoke(*target, args);
}

void Client::hold_call(std::uint32_t net_id, const TransportEvent& e) {
  if (destroyed_.count(net_id)) return;  // destroyed here while the call was on its way
  const double now = engine().clock().unscaled_time();
  forget_held_calls(now);
  if (held_count_ >= kMaxHeldCalls) return offence("too many calls on objects it never spawned");
  held_calls_[net_id].push_back({now, e});
  ++held_count_;
}

void Client::run_held_calls(std::uint32_t net_id) {
  const auto it = held_calls_.find(net_id);
  if (it == held_calls_.end()) return;
  std::deque<HeldCall> calls = std::move(it->second);
  held_calls_.erase(it);
  held_count_ -= calls.size();
  for (HeldCall& held : calls) {
    if (ending_) return;
    handle(held.message);
  }
}

void Client::forget_held_calls(double now) {
  for (auto it = held_calls_.begin(); it != held_calls_.end();) {
    auto& calls = it->second;
    while (!calls.empty() && now - calls.front().since > kHeldCallSeconds) {
      calls.pop_front();
      --held_count_;
    }
    it = calls.empty() ? held_calls_.erase(it) : std::next(it);
  }
}

bool Client::send_command(Component& behaviour, const OperationInfo& call, std::span<const Value> args) {
  const auto* id = behaviour.game_object().get_component<NetworkIdentity>();
  if (!id || id->net_id() == 0 || !connected_ || ending_) {
    log_error("Command function " + call.name + " called on an object the server does not know.");
    return false;
  }
  if (!write_call_message(writer_, MessageType::Command, call, id->net_id(), args)) {
    log_error("Command function " + call.name + ": arguments that do not fit");
    return false;
  }
  return transport_->send(server_, channel_of(call), writer_.bytes());
}

// ---- poses --------------------------------------------------------------------------------

void Client::on_poses(WireReader& r) {
  std::uint32_t time_ms = 0, count = 0;
  // The narrowest entry is seven bytes: a count the message cannot hold is refused unread.
  if (!r.read_packed_u32(time_ms) || !r.read_packed_u32(count) || count > r.remaining() / 7)
    return offence("malformed poses");
  const double time = time_ms / 1000.0;
  NetworkObjects& objects = network_objects(engine().scene());
  for (std::uint32_t n = 0; n < count; ++n) {
    PoseEntry e;
    if (!read_pose_entry(r, e)) return offence("malformed poses");
    NetworkIdentity* id = objects.find(e.net_id);
    auto* pose = id ? id->game_object().get_component<NetworkPose>() : nullptr;
    if (!pose) continue;
    if (id->has_authority()) {
      // The server refused where this peer put its own object: take the server's.
      if (e.correction) id->transform().set_pose(e.pose.position, e.pose.rotation);
      continue;
    }
    pose->add_sample(time, e.pose);
  }
  if (!r.at_end()) return offence("malformed poses");
  if (time > server_time_) server_time_ = time;
}

// Other peers' objects are shown a little in the past, between two poses the server sent.
void Client::apply_poses() {
  if (server_time_ < 0) return;
  const double at = server_time_ - manager_.interpolation_delay;
  for (NetworkIdentity* id : network_objects(engine().scene()).all()) {
    if (id->has_authority()) continue;
    auto* pose = id->game_object().get_component<NetworkPose>();
    if (!pose) continue;
    if (const auto p = pose->sample_at(at)) id->transform().set_pose(p->position, p->rotation);
  }
}

// This client's own objects: it moves them and tells the server where they are.
void Client::send_owner_poses() {
  const auto time_ms = static_cast<std::uint32_t>(engine().clock().unscaled_time() * 1000.0);
  for (NetworkIdentity* id : network_objects(engine().scene()).all()) {
    if (!id->has_authority() || !id->game_object().get_component<NetworkPose>()) continue;
    writer_.clear();
    writer_.write_u8(static_cast<std::uint8_t>(MessageType::OwnerPose));
    writer_.write_packed_u32(time_ms);
    write_pose_entry(writer_, {id->net_id(), pose_of(id->game_object()), false});
    transport_->send(server_, Channel::Snapshots, writer_.bytes());
  }
}

}  // namespace engine::net
