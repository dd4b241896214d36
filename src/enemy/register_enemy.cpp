#include "enemy/register_enemy.h"

#include "engine/core/registry.h"
#include "enemy/enemy.h"
#include "enemy/enemy_body.h"
#include "level/register_level.h"

namespace game {

void register_enemy_classes() {
  register_level_classes();  // Enemy derives from the level's EnemyTank
  auto& r = engine::ClassRegistry::instance();
  if (r.find("Enemy")) return;
  r.add<Enemy, EnemyTank>("Enemy");
  r.add<EnemyBody>("EnemyBody");
}

}  // namespace game
