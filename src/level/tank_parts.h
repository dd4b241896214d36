// Which tank a collider belongs to: tanks carry their tag ("Player", "enemy") on their root
// while their hull's collider may sit on a child ("NewTank"), so what a ray or a contact
// meets is read through the tank it is part of.
#pragma once

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace game {

// The nearest of `part` and its ancestors tagged as a tank, or `part` itself when none is.
inline const engine::GameObject& tank_of(const engine::GameObject& part) {
  for (const engine::Transform* t = &part.transform(); t; t = t->parent()) {
    const engine::GameObject& o = t->game_object();
    if (o.compare_tag("Player") || o.compare_tag("enemy")) return o;
  }
  return part;
}

}  // namespace game
