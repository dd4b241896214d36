#include "engine/net/client.h"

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
#include "engine/net/bit_stream.h"
#include "engine/net/protocol.h"
#include "engine/net/remote_calls.h"
#include "engine/net/replication.h"
#include "engine/os/name_lookup.h"

namespace engine::net {
namespace {

// How long, and how many, calls wait for the spawn of their object.
constexpr double kHeldCallSeconds = 5.0;
constexpr std::size_t kMaxHeldCalls = 256;
// Snapshots kept to read the next ones against (the server keeps as many it may send against).
constexpr std::size_t kSnapshotsKeptHere = 32;
// The longest a destroy waits for the moment shown to reach the time it ended.
constexpr double kMostDestroyWait = 1.0;
// How fast the owner's stamps may change their pace against its clock (a share of the time).
constexpr double kStampEase = 0.05;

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
  const double now = engine().clock().unscaled_time();
  const double dt = now - last_frame_;
  last_frame_ = now;
  if (!ending_) show_objects(dt);
}

void Client::send_due(double dt) {
  if (ending_ || !connected_) return;
  const double rate = manager_.tick_rate > 0 ? manager_.tick_rate : 30;
  tick_clock_ += dt;
  if (tick_clock_ >= 1.0 / rate) {
    tick_clock_ = std::fmod(tick_clock_, 1.0 / rate);
    send_tick();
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
  transport_ = manager_.make_client_transport();
  const auto peer = transport_->connect(server, connect_code());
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

double Client::quiet_seconds() const {
  return connected_ && !ending_ ? std::max(0.0, engine().clock().unscaled_time() - last_heard_) : 0.0;
}

void Client::handle(const TransportEvent& e) {
  last_heard_ = engine().clock().unscaled_time();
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
  if (e.channel == Channel::World) ++world_taken_;
  if (e.data.empty()) return offence("empty message");
  const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(e.data).subspan(1);
  WireReader r(body);
  switch (static_cast<MessageType>(e.data[0])) {
    case MessageType::Spawn: return on_spawn(r, body);
    case MessageType::Destroy: return on_destroy(r);
    case MessageType::Snapshot: return on_snapshot(body);
    case MessageType::SceneChange: return on_scene_change(r);
    case MessageType::ClientCall: return on_call(r, e);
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
  snapshots_.clear();
  due_destroys_.clear();
  manager_.set_local_connection(change.connection);
  // The scene's objects come from the server once this peer reports ready.
  loading_ = engine().scenes().load_async(change.scene, LoadMode::Hold);
  if (!loading_) offence("an unknown scene " + change.scene);
}

void Client::on_spawn(WireReader& r, std::span<const std::uint8_t> body) {
  std::uint32_t net_id = 0, asset_id = 0, time_ms = 0;
  std::int32_t owner = 0;
  Vec3 position;
  Quat rotation;
  std::uint8_t count = 0;
  if (!r.read_packed_u32(net_id) || !r.read_packed_u32(asset_id) || !r.read_packed_i32(owner) ||
      !r.read_packed_u32(time_ms) || !r.read_vec3(position) || !r.read_quat(rotation) || !r.read_u8(count) ||
      net_id == 0 || count > kMaxBehavioursPerObject)
    return offence("malformed spawn");
  rotation = rotation.normalized();
  // Where it was when it came: the first pose of its buffer.
  auto seed = [&](GameObject& object) {
    if (auto* pose = object.get_component<NetworkPose>(); pose && owner != manager_.local_connection()) {
      pose->clear_samples();
      pose->add_sample(from_ms(time_ms), {position, rotation});
    }
  };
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
    seed(*o);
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
  seed(*copy);
  if (yours) send_message(*copy, "OnStartLocalPlayer");
  run_held_calls(net_id);
}

void Client::on_destroy(WireReader& r) {
  std::uint32_t net_id = 0, time_ms = 0;
  if (!r.read_packed_u32(net_id) || !r.read_packed_u32(time_ms) || !r.at_end()) return offence("malformed destroy");
  if (GameObject* o = network_objects(engine().scene()).find_object(net_id)) {
    // An object shown in the past goes when the moment shown reaches its end (a shell plays out
    // to where it burst); one this client moves goes at once.
    const auto* id = o->get_component<NetworkIdentity>();
    if (o->get_component<NetworkPose>() && id && !id->has_authority() && from_ms(time_ms) > shown_time_)
      due_destroys_.push_back({net_id, from_ms(time_ms), engine().clock().unscaled_time()});
    else
      destroy(o);
  }
  destroyed_.insert(net_id);
  held_count_ -= held_calls_.count(net_id) ? held_calls_[net_id].size() : 0;
  held_calls_.erase(net_id);
}

// ---- snapshots ----------------------------------------------------------------------------

void Client::on_snapshot(std::span<const std::uint8_t> message) {
  BitReader r(message);
  SnapshotHeader header;
  if (!read_snapshot_header(r, header)) return offence("malformed snapshot");
  if (header.generation != static_cast<std::uint8_t>(generation_) || loading_) return;  // another scene's
  if (!snapshots_.empty() && header.tick <= snapshots_.back().first) return;  // late: a newer one is here
  const SnapshotObjects* baseline = nullptr;
  if (header.baseline) {
    for (const auto& [tick, objects] : snapshots_)
      if (tick == header.baseline) baseline = &objects;
    if (!baseline) return;  // against one it no longer has: the next will be against a newer one
  }
  ReadSnapshot read;
  if (const std::string why = read_snapshot_body(r, baseline, read); !why.empty())
    return offence("malformed snapshot: " + why);
  const double rate = manager_.tick_rate > 0 ? manager_.tick_rate : 30;
  const std::uint32_t tick_ms = nominal_tick_ms(header.tick, rate) + header.time_offset_ms;
  const double time = from_ms(tick_ms);
  server_clock_.set_interval(1.0 / rate);
  server_clock_.heard(time, engine().clock().unscaled_time());
  if (shown_time_ <= 0) shown_time_ = server_clock_.shown_time(engine().clock().unscaled_time(), 0);
  apply_snapshot(tick_ms, read);
  snapshots_.emplace_back(header.tick, std::move(read.objects));
  while (snapshots_.size() > kSnapshotsKeptHere) snapshots_.pop_front();
}

void Client::apply_snapshot(std::uint32_t tick_ms, const ReadSnapshot& snapshot) {
  NetworkObjects& objects = network_objects(engine().scene());
  for (const ReadSnapshot::Mention& m : snapshot.mentioned) {
    NetworkIdentity* id = objects.find(m.net_id);
    if (!id || id->is_destroying()) continue;  // not here (yet, or any more)
    const ObjectSnapshot& object = snapshot.objects.at(m.net_id);
    auto* pose = id->game_object().get_component<NetworkPose>();
    if (m.pose && object.pose && pose && !id->has_authority() && pose->follow == NetworkPose::Follow::Snapshots)
      pose->add_sample(from_ms(tick_ms + static_cast<std::uint32_t>(object.own_time_ms)),
                       {position_of(*object.pose), rotation_of(*object.pose)}, shown_time_);
    if (!m.state) continue;
    const auto behaviours = id->networked_behaviours();
    if (object.fields.size() != behaviours.size())
      return offence("state of " + std::to_string(object.fields.size()) + " behaviours for " + id->game_object().name());
    for (std::size_t b = 0; b < behaviours.size(); ++b) {
      const BehaviourFields& fields = object.fields[b];
      if (fields.empty()) continue;  // a behaviour with calls only
      const auto form = update_form(fields, std::vector<bool>(fields.size(), true));
      WireReader fr(form);
      if (!read_state(*behaviours[b], fr, /*initial=*/false) || !fr.at_end())
        return offence("malformed state of " + id->game_object().name());
    }
  }
  for (const PoseCorrection& c : snapshot.corrections) {
    // The server refused where this client put its own object: it takes the server's.
    NetworkIdentity* id = objects.find(c.net_id);
    if (id && id->has_authority()) id->transform().set_pose(position_of(c.pose), rotation_of(c.pose));
  }
}

void Client::show_objects(double dt) {
  if (!server_clock_.started()) return;
  const double now = engine().clock().unscaled_time();
  shown_time_ = server_clock_.shown_time(now, dt);
  NetworkObjects& objects = network_objects(engine().scene());
  for (NetworkIdentity* id : objects.all()) {
    if (id->has_authority()) continue;
    auto* pose = id->game_object().get_component<NetworkPose>();
    if (!pose || pose->follow != NetworkPose::Follow::Snapshots) continue;
    if (const auto p = pose->shown(shown_time_, dt)) id->transform().set_pose(p->position, p->rotation);
  }
  std::erase_if(due_destroys_, [&](const DueDestroy& d) {
    if (d.time > shown_time_ && now - d.heard < kMostDestroyWait) return false;
    if (GameObject* o = objects.find_object(d.net_id)) destroy(o);
    return true;
  });
}

void Client::send_tick() {
  ClientTick t;
  t.snapshot = snapshots_.empty() ? 0 : snapshots_.back().first;
  t.world_taken = world_taken_;
  t.generation = static_cast<std::uint8_t>(generation_);
  if (server_clock_.started() && !loading_) {
    // Stamped with when the report reaches the server: its own time for where it is. The
    // stamps keep an even pace, so that others see an even motion: the estimate they follow
    // eases toward the newest reading.
    const double now = engine().clock().unscaled_time();
    const double target = server_clock_.newest(now) - now + transport_->round_trip_ms(server_) / 1000.0;
    if (!stamps_started_) stamp_offset_ = target;
    stamps_started_ = true;
    const double ease = kStampEase / std::max(1.0, double(manager_.tick_rate));
    stamp_offset_ = std::clamp(target, stamp_offset_ - ease, stamp_offset_ + ease);
    const double stamp = now + stamp_offset_;
    for (NetworkIdentity* id : network_objects(engine().scene()).all()) {
      if (!id->has_authority() || t.samples.size() >= kMaxOwnerSamples) continue;
      auto* pose = id->game_object().get_component<NetworkPose>();
      if (!pose || pose->follow != NetworkPose::Follow::Snapshots) continue;
      t.samples.push_back({id->net_id(), to_ms(stamp), pose_of(id->game_object())});
    }
  }
  writer_.clear();
  write_client_tick(writer_, t);
  transport_->send(server_, Channel::Snapshots, writer_.bytes());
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

}  // namespace engine::net
