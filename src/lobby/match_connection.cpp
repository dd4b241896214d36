#include "lobby/match_connection.h"

#include "engine/core/game_object.h"

namespace lobby {

MatchConnection* match_connection_of(engine::GameObject* object) {
  if (!object) return nullptr;
  // One on its way out (destroyed this frame) no longer serves.
  for (const auto& component : object->components())
    if (auto* connection = dynamic_cast<MatchConnection*>(component.get()); connection && !component->is_destroying())
      return connection;
  return nullptr;
}

}  // namespace lobby
