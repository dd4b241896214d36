// On an enemy's physical body (its "NewTank" model): the body's trigger volume reports
// its contacts to the body's own object, and this hands them to the Enemy on the tank's
// root, where the tank's state lives.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

class Enemy;

class EnemyBody final : public engine::Behaviour {
 public:
  engine::Handle<Enemy> tank;  // set by the tank when it starts

  void on_trigger_enter(engine::GameObject& other) override;

  static void describe(engine::ClassBuilder<EnemyBody>& c);
};

}  // namespace game
