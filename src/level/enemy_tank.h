// What the level controller needs of an enemy tank: the switch that lets it fire. The
// enemy behaviour derives from this, so the level does not depend on the enemy folder.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

class EnemyTank : public engine::Behaviour {
 public:
  // The tank may fire (and, as a bot, take decisions).
  bool Active = false;

  static void describe(engine::ClassBuilder<EnemyTank>& c) { c.field("Active", &EnemyTank::Active); }
};

}  // namespace game
