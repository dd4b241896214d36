/*
 * Relays the body's trigger contacts unfiltered; the tank itself ignores anything not tagged
 * "bullet".
 */
#include "enemy/enemy_body.h"

#include "engine/core/game_object.h"
#include "enemy/enemy.h"

namespace game {

void EnemyBody::on_trigger_enter(engine::GameObject& other) {
  // Contacts are dropped while the handle is empty.
  if (tank) tank->on_trigger_enter(other);
}

void EnemyBody::describe(engine::ClassBuilder<EnemyBody>& c) { c.field("tank", &EnemyBody::tank); }

}  // namespace game
