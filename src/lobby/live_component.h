// Finds the component that serves one of the lobby's interfaces (MatchConnection,
// OnlineHosting) on an object such as "NetworkManager": the first that implements it and is not
// on its way out (one destroyed this frame no longer serves).
#pragma once

#include "engine/core/game_object.h"

namespace lobby {

template <class Interface>
Interface* live_component_of(const engine::GameObject* object) {
  if (!object) return nullptr;
  for (const auto& component : object->components())
    if (auto* found = dynamic_cast<Interface*>(component.get()); found && !component->is_destroying()) return found;
  return nullptr;
}

}  // namespace lobby
