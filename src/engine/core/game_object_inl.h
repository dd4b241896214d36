// Template members of GameObject that need the class registry.
#pragma once

#include "engine/core/registry.h"

namespace engine {

// Searches in pre-order and stops at the first match. The active filter tests the own flag of each
// child, so an inactive child hides its whole subtree; the object the call starts from is not
// filtered.
template <class T>
T* GameObject::get_component_in_children(bool include_inactive) const {
  if (auto* c = get_component<T>()) return c;
  for (Transform* child : transform_->children()) {
    GameObject& o = child->game_object();
    if (!include_inactive && !o.active_self()) continue;
    if (auto* c = o.get_component_in_children<T>(include_inactive)) return c;
  }
  return nullptr;
}

// Gives matches in the same order as the single search: own components, then each child's complete
// subtree.
template <class T>
std::vector<T*> GameObject::get_components_in_children(bool include_inactive) const {
  std::vector<T*> out = get_components<T>();
  for (Transform* child : transform_->children()) {
    GameObject& o = child->game_object();
    if (!include_inactive && !o.active_self()) continue;
    auto sub = o.get_components_in_children<T>(include_inactive);
    out.insert(out.end(), sub.begin(), sub.end());
  }
  return out;
}

// The nearest match wins, starting with this object itself; inactive ancestors count too.
template <class T>
T* GameObject::get_component_in_parent() const {
  for (const Transform* t = transform_; t; t = t->parent())
    if (auto* c = t->game_object().template get_component<T>()) return c;
  return nullptr;
}

template <class T>
T* GameObject::add_component() {
  const ClassInfo* info = ClassRegistry::instance().info_of<T>();
  if (!info) return nullptr;
  // The cast needs no check, because the info was looked up for T itself.
  return static_cast<T*>(add_component(*info));
}

// A component reference of another class falls back to the first C on the same object, so a field
// may be pointed at any sibling component. Empty references and other kinds of value give null.
template <class C>
C* ComponentTraitsBase<C>::resolve(const Value& v) {
  if (auto cr = v.get_if<ComponentRef>()) {
    if (!cr->handle) return nullptr;
    if (auto* typed = dynamic_cast<C*>(cr->handle.get())) return typed;
    return cr->handle->game_object().template get_component<C>();
  }
  if (auto orf = v.get_if<ObjectRef>()) {
    if (!orf->handle) return nullptr;
    if constexpr (std::is_same_v<C, Transform>) return &orf->handle->transform();
    else return orf->handle->template get_component<C>();
  }
  return nullptr;
}

}  // namespace engine
