// Scene objects: a name, a tag, a layer, active and static flags, a transform and an
// ordered list of components. Objects belong to a scene, which owns them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"

namespace engine {

class Scene;
class Template;

class GameObject final : public Object {
 public:
  GameObject(Scene* scene, std::string name);
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  bool compare_tag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void set_layer(int layer);
  bool is_static() const { return static_; }
  void set_static(bool s) { static_ = s; }

  bool active_self() const { return active_self_; }
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  // Activation reaches the whole subtree: objects that become active are created
  // (first time) and enabled; objects that become inactive are disabled.
  void set_active(bool active);
  // The own flag without activation side effects; for loaders building an object.
  bool& active_self_ref() { return active_self_; }

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }
  GameObject* parent() const;
  std::vector<GameObject*> children() const;
  // A path of child names, inactive children included ("Bar/Life 1/LifeTank").
  GameObject* find_child(std::string_view path) const;

  Scene* scene() const { return scene_; }
  // The engine of its scene (every scene of a running game has one).
  Engine& engine() const;
  // The template this object was made from (a scene file's "template" entry), kept by
  // copies; scene writers save such an object as the template plus its changes.
  const std::shared_ptr<const Template>& template_source() const { return template_source_; }
  void set_template_source(std::shared_ptr<const Template> t) { template_source_ = std::move(t); }
  // Destruction was asked for; it happens at the end of the frame.
  bool is_destroying() const { return destroying_ || destroy_requested_; }

  // ---- components --------------------------------------------------------------
  template <class T>
  T* get_component() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_components() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // This object first, then its descendants depth first (inactive ones included when asked).
  template <class T>
  T* get_component_in_children(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> get_components_in_children(bool include_inactive = false) const;
  template <class T>
  T* get_component_in_parent() const;
  // Adds a component of a registered class; the class must be registered.
  template <class T>
  T* add_component();

  // By registered class name, subclasses included ("Collider" finds a BoxCollider).
  Component* get_component(std::string_view class_name) const;
  Component* get_component(const ClassInfo& info) const;
  Component* add_component(const ClassInfo& info);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Component;
  friend class Transform;

  void propagate_activation();
  void attach(std::unique_ptr<Component> component, const ClassInfo& info);

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool static_ = false;
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;  // set once placed in a running scene
  bool destroying_ = false;
  bool destroy_requested_ = false;
  bool constructing_ = false;  // a copy being filled in: not yet part of the hierarchy's life
  std::vector<std::unique_ptr<Component>> components_;
  Transform* transform_;
  std::shared_ptr<const Template> template_source_;
  std::size_t scene_index_ = 0;  // position in the scene's object list
};

}  // namespace engine

#include "engine/core/game_object_inl.h"
