// Identities of networked objects. A NetworkIdentity on an object gives it a network id
// that is the same on every peer (scene objects are numbered in hierarchy order when the
// scene is built; spawned copies take the id the server gives them), the stable asset
// id of the template it was copied from, and the roles the networking layer sets: is
// this peer the server for it, is it this peer's local player, may this peer act on it,
// and which connection owns it. Each scene keeps a table from network id to object
// (`network_objects(scene)`).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"

namespace engine {
class Scene;
template <class T>
class ClassBuilder;
}  // namespace engine::net

namespace engine::net {

class NetworkIdentity final : public Component {
 public:
  static constexpr int kNoOwner = -1;  // owned by the server (scene objects, bots, shells)

  // 0 until the object has an id.
  std::uint32_t net_id() const { return net_id_; }
  // Gives the object its id and enters it in its scene's table (logged and refused
  // when another live object of the scene has it).
  bool set_net_id(std::uint32_t id);
  // The template's stable asset id (0: a scene object); the same on every peer.
  std::uint32_t asset_id() const { return asset_id_; }
  void set_asset_id(std::uint32_t id) { asset_id_ = id; }
  // Position among the networked objects of its scene file (1, 2, ...; 0 when spawned).
  std::uint32_t scene_index() const { return scene_index_; }

  // ---- roles, set by the networking layer ----
  bool is_server() const { return server_; }
  bool is_client() const { return client_; }
  bool is_local_player() const { return local_player_; }
  bool has_authority() const { return authority_; }
  int owner() const { return owner_; }
  void set_server(bool on) { server_ = on; }
  void set_client(bool on) { client_ = on; }
  void set_local_player(bool on) { local_player_ = on; }
  void set_authority(bool on) { authority_ = on; }
  void set_owner(int connection) { owner_ = connection; }

  // The object's components whose classes have replicated fields or remote calls, in
  // component order; a component's position here names it in messages.
  std::vector<Component*> networked_behaviours() const;

  void on_destroy() override;

  static void describe(ClassBuilder<NetworkIdentity>& c);

 private:
  friend void number_scene_objects(Scene& scene);
  int asset_id_field() const { return static_cast<int>(asset_id_); }
  void set_asset_id_field(int id) { asset_id_ = static_cast<std::uint32_t>(id); }

  std::uint32_t net_id_ = 0;
  std::uint32_t asset_id_ = 0;
  std::uint32_t scene_index_ = 0;
  bool server_ = false, client_ = false, local_player_ = false, authority_ = false;
  int owner_ = kNoOwner;
};

// A scene's networked objects by network id.
class NetworkObjects {
 public:
  NetworkObjects();
  ~NetworkObjects();
  NetworkObjects(const NetworkObjects&) = delete;
  NetworkObjects& operator=(const NetworkObjects&) = delete;

  NetworkIdentity* find(std::uint32_t net_id) const;
  GameObject* find_object(std::uint32_t net_id) const;
  // An id no object of the scene has had (the server gives these to spawned copies).
  std::uint32_t next_free_id() const { return next_free_; }
  std::size_t size() const { return by_id_.size(); }
  // Every live networked object, in no particular order.
  std::vector<NetworkIdentity*> all() const;

 private:
  friend class NetworkIdentity;
  friend void number_scene_objects(Scene& scene);
  friend NetworkObjects& network_objects(Scene& scene);
  bool add(NetworkIdentity& identity);
  void remove(const NetworkIdentity& identity);

  std::unordered_map<std::uint32_t, HandleId> by_id_;
  std::uint32_t next_free_ = 1;
  bool numbered_ = false;
};

// The table of `scene`. Its first use numbers the scene's networked objects in hierarchy
// order (inactive ones included), so that every peer that loads the same scene file gives
// the same object the same id; the connection manager asks for it as soon as a scene is
// built, before anything of the scene runs. Objects kept across a scene switch are not
// networked objects of the next scene.
NetworkObjects& network_objects(Scene& scene);
const NetworkObjects& network_objects(const Scene& scene);

// The 32-bit asset id of a template, from its asset key (the same on every peer).
std::uint32_t asset_id_of_key(std::string_view key);
std::uint32_t template_asset_id(const Template& t);

// The templates that the server may spawn on clients, by asset id, in the order they
// were added (the connection manager's list).
class SpawnableTemplates {
 public:
  // Adds a template (once) and marks its prototype's identity with the asset id;
  // returns the id, or 0 (logged) when the template has no NetworkIdentity.
  std::uint32_t add(TemplateRef t);
  TemplateRef find(std::uint32_t asset_id) const;
  const std::vector<TemplateRef>& all() const { return list_; }
  void clear() { list_.clear(); }

 private:
  std::vector<TemplateRef> list_;
};

}  // namespace engine::net
