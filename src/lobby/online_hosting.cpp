/*
 * Searches an object's components by cast for one that can host online, skipping any being
 * destroyed; null when none fits.
 */
#include "lobby/online_hosting.h"

#include "engine/core/game_object.h"

namespace lobby {

OnlineHosting* online_hosting_of(engine::GameObject* object) {
  if (!object) return nullptr;
  for (const auto& component : object->components())
    if (auto* hosting = dynamic_cast<OnlineHosting*>(component.get()); hosting && !component->is_destroying())
      return hosting;
  return nullptr;
}

}  // namespace lobby
