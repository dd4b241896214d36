#include "engine/net/network_identity.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine::net {

// ---- NetworkIdentity ----------------------------------------------------------------

void NetworkIdentity::describe(ClassBuilder<NetworkIdentity>& c) {
  // The asset id travels with copies (a copy comes from the same template); the network
  // id and the roles belong to one object on one peer and are never copied.
  c.property("asset_id", &NetworkIdentity::asset_id_field, &NetworkIdentity::set_asset_id_field);
}

bool NetworkIdentity::set_net_id(std::uint32_t id) {
  Scene* scene = game_object().scene();
  if (id == net_id_) return true;
  const std::uint32_t old = net_id_;
  // The id first: a table used here for the first time numbers the scene's objects, and
  // this one is not one of the scene file's.
  net_id_ = id;
  if (!scene) return true;
  NetworkObjects& table = network_objects(*scene);
  if (old) {
    net_id_ = old;
    table.remove(*this);
    net_id_ = id;
  }
  if (!id) return true;
  if (!table.add(*this)) {
    log_error("Network id " + std::to_string(id) + " of " + name() + " is already taken in scene " + scene->name());
    net_id_ = old;
    if (old) table.add(*this);
    return false;
  }
  return true;
}

std::vector<Component*> NetworkIdentity::networked_behaviours() const {
  std::vector<Component*> out;
  for (const auto& c : game_object().components())
    if (c->class_info().networked() && !c->is_destroying()) out.push_back(c.get());
  return out;
}

void NetworkIdentity::on_destroy() {
  if (Scene* scene = game_object().scene(); scene && net_id_) network_objects(*scene).remove(*this);
}

// ---- NetworkObjects -----------------------------------------------------------------

NetworkObjects::NetworkObjects() = default;
NetworkObjects::~NetworkObjects() = default;

NetworkIdentity* NetworkObjects::find(std::uint32_t net_id) const {
  auto it = by_id_.find(net_id);
  return it == by_id_.end() ? nullptr : Handle<NetworkIdentity>::from_id(it->second).get();
}

GameObject* NetworkObjects::find_object(std::uint32_t net_id) const {
  NetworkIdentity* identity = find(net_id);
  return identity && !identity->is_destroying() ? &identity->game_object() : nullptr;
}

std::vector<NetworkIdentity*> NetworkObjects::all() const {
  std::vector<NetworkIdentity*> out;
  out.reserve(by_id_.size());
  for (const auto& [id, handle] : by_id_)
    if (auto* identity = Handle<NetworkIdentity>::from_id(handle).get()) out.push_back(identity);
  return out;
}

bool NetworkObjects::add(NetworkIdentity& identity) {
  auto [it, inserted] = by_id_.try_emplace(identity.net_id(), identity.handle_id());
  if (!inserted) {
    // A slot whose object is gone may be taken over.
    if (Handle<NetworkIdentity>::from_id(it->second).get()) return false;
    it->second = identity.handle_id();
  }
  next_free_ = std::max(next_free_, identity.net_id() + 1);
  return true;
}

void NetworkObjects::remove(const NetworkIdentity& identity) {
  auto it = by_id_.find(identity.net_id());
  if (it != by_id_.end() && it->second == identity.handle_id()) by_id_.erase(it);
}

void number_scene_objects(Scene& scene) {
  std::uint32_t index = 0;
  const ClassInfo* info = ClassRegistry::instance().info_of<NetworkIdentity>();
  if (!info) return;  // the class is not registered: no object can have one
  scene.for_each_object([&](GameObject& o) {
    for (const auto& c : o.components()) {
      if (&c->class_info() != info) continue;  // the class is final: no subclass to miss
      auto& identity = static_cast<NetworkIdentity&>(*c);
      if (identity.net_id()) continue;  // a copy given its id already
      identity.scene_index_ = ++index;
      identity.set_net_id(index);
    }
  });
}

NetworkObjects& network_objects(Scene& scene) {
  auto& table = scene.local<NetworkObjects>();
  if (!table.numbered_) {
    table.numbered_ = true;
    number_scene_objects(scene);
  }
  return table;
}

const NetworkObjects& network_objects(const Scene& scene) { return network_objects(const_cast<Scene&>(scene)); }

// ---- spawnable templates ------------------------------------------------------------

std::uint32_t template_asset_id(const Template& t) { return asset_id_of_key(t.key().empty() ? t.name() : t.key()); }

std::uint32_t asset_id_of_key(std::string_view key) {
  // FNV-1a; 0 is kept for "not spawned from a template".
  std::uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= std::uint8_t(c);
    h *= 16777619u;
  }
  return h ? h : 1;
}

std::uint32_t SpawnableTemplates::add(TemplateRef t) {
  if (!t) return 0;
  auto* identity = t->prototype().get_component<NetworkIdentity>();
  if (!identity) {
    log_error("Template " + t->name() + " cannot be spawned on clients: it has no NetworkIdentity");
    return 0;
  }
  const std::uint32_t id = template_asset_id(*t);
  if (TemplateRef known = find(id); known && known != t) {
    log_error("Templates " + known->name() + " and " + t->name() + " have the same asset id");
    return 0;
  }
  identity->set_asset_id(id);
  if (std::find(list_.begin(), list_.end(), t) == list_.end()) list_.push_back(std::move(t));
  return id;
}

TemplateRef SpawnableTemplates::find(std::uint32_t asset_id) const {
  for (const auto& t : list_)
    if (template_asset_id(*t) == asset_id) return t;
  return nullptr;
}

}  // namespace engine::net
