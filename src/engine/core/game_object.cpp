/*
 * Builds scene objects, owns their components and carries activation down the object tree. Parent
 * and child links live in the transforms, so tree walks go through them. Activating an object and
 * adding to an active one bring a component up in the same order: marked created, hooks
 * registered, on_create, then live. Hooks may change the object midway, so flags are tested again
 * between steps.
 */
#include "engine/core/game_object.h"

#include <stdexcept>

#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine {

Engine& GameObject::engine() const {
  if (!scene_ || !scene_->engine()) throw std::logic_error("object " + name_ + " is in no engine's scene");
  return *scene_->engine();
}

GameObject::GameObject(Scene* scene, std::string name) : scene_(scene), name_(std::move(name)) {
  // The transform goes in first, so the destructor, popping from the back, destroys it last and
  // transform_ stays usable while the other components go.
  auto t = std::make_unique<Transform>();
  transform_ = t.get();
  attach(std::move(t), *ClassRegistry::instance().info_of<Transform>());
}

GameObject::~GameObject() {
  // Components go in reverse order so that later ones may still see earlier ones.
  while (!components_.empty()) components_.pop_back();
}

void GameObject::set_layer(int layer) { layer_ = layer < 0 ? 0 : (layer > 31 ? 31 : layer); }

GameObject* GameObject::parent() const {
  Transform* p = transform_->parent();
  return p ? &p->game_object() : nullptr;
}

std::vector<GameObject*> GameObject::children() const {
  std::vector<GameObject*> out;
  out.reserve(transform_->child_count());
  for (Transform* c : transform_->children()) out.push_back(&c->game_object());
  return out;
}

GameObject* GameObject::find_child(std::string_view path) const {
  Transform* t = transform_->find(path);
  return t ? &t->game_object() : nullptr;
}

void GameObject::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  propagate_activation();
}

void GameObject::propagate_activation() {
  if (!scene_) return;
  const GameObject* p = parent();
  // A child reads its parent's stored flag, so the parent must be updated before its children.
  const bool parent_active = p ? p->active_in_hierarchy_ : (scene_->running() && !constructing_);
  const bool now = active_self_ && parent_active && !destroying_ && !constructing_;
  // Switching on a child of an inactive parent stops here: only active_self_ changes, and the
  // child wakes when the parent does.
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  if (now) {
    // Created first (all components), then enabled, then the children.
    for (size_t i = 0; i < components_.size(); ++i) {
      // on_create may add components and so reallocate the vector, hence the index and the pointer
      // taken up front.
      Component* c = components_[i].get();
      if (!c->created_ && !c->destroying_ && scene_->lives_here(*c)) {
        // Set before the hook runs, so a nested activation cannot call on_create twice.
        c->created_ = true;
        scene_->register_hooks(*c);
        guarded_call(*c, &Component::on_create, "on_create");
      }
    }
    for (size_t i = 0; i < components_.size() && active_in_hierarchy_; ++i) {
      Component* c = components_[i].get();
      // A component added by a hook may already have gone live inside add_component, so live ones
      // are passed over.
      if (c->enabled_ && c->created_ && !c->live_ && !c->destroying_) scene_->on_component_live(*c);
    }
  } else {
    for (size_t i = 0; i < components_.size(); ++i) {
      Component* c = components_[i].get();
      if (c->live_) scene_->on_component_unlive(*c);
    }
  }
  // A hook above may have changed this object's state again; children follow what is now.
  for (Transform* child : std::vector<Transform*>(transform_->children())) child->game_object().propagate_activation();
}

void GameObject::attach(std::unique_ptr<Component> component, const ClassInfo& info) {
  component->owner_ = this;
  component->class_info_ = &info;
  components_.push_back(std::move(component));
}

Component* GameObject::add_component(const ClassInfo& info) {
  if (!info.can_create()) {
    log_error("Cannot add component " + info.name() + " to " + name_ + ": the class cannot be created");
    return nullptr;
  }
  if (info.type() == typeid(Transform)) return transform_;
  attach(info.create(), info);
  // Taken before on_create, which may add components itself and so change what back() returns.
  Component* c = components_.back().get();
  // On an inactive object the component just waits in the list until propagate_activation creates
  // it.
  if (active_in_hierarchy_ && scene_ && scene_->lives_here(*c)) {
    c->created_ = true;
    scene_->register_hooks(*c);
    guarded_call(*c, &Component::on_create, "on_create");
    if (c->enabled_ && !c->live_ && active_in_hierarchy_ && !c->destroying_) scene_->on_component_live(*c);
  }
  return c;
}

Component* GameObject::get_component(const ClassInfo& info) const {
  for (auto& c : components_)
    if (c->class_info().is_a(info)) return c.get();
  return nullptr;
}

Component* GameObject::get_component(std::string_view class_name) const {
  const ClassInfo* info = ClassRegistry::instance().find(class_name);
  return info ? get_component(*info) : nullptr;
}

}  // namespace engine
