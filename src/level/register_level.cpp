/*
 * Fills the engine's shared class registry with the level's behaviours, tying each name to its C++
 * type in a single pass that may be requested more than once.
 */
#include "level/register_level.h"

#include "engine/core/registry.h"
#include "level/bolt_script.h"
#include "level/bullet.h"
#include "level/cameras.h"
#include "level/enemy_tank.h"
#include "level/game_control.h"
#include "level/level_screens.h"
#include "level/player.h"
#include "level/scenery.h"
#include "level/spawn_point.h"
#include "level/tank_sounds.h"

namespace game {

void register_level_classes() {
  auto& r = engine::ClassRegistry::instance();
  // GameControl stands for the whole list: once it is found, nothing is added again. A class added
  // below is covered by the same test.
  if (r.find("GameControl")) return;
  r.add<LevelScreens>("LevelScreens");
  r.add<EnemyTank>("EnemyTank");
  r.add<SpawnPoint>("SpawnPoint");
  r.add<GameControl>("GameControl");
  r.add<Player>("Player");
  r.add<bullet>("bullet");
  r.add<BoltScript>("BoltScript");
  r.add<SmoothCamera>("SmoothCamera");
  r.add<IntroCameraTriggers>("IntroCameraTriggers");
  r.add<TankModelAnimationTrigger>("TankModelAnimationTrigger");
  r.add<GroundTerrain>("GroundTerrain");
  r.add<Spin>("Spin");
  r.add<SnapToGround>("SnapToGround");
  r.add<BoundaryWall>("BoundaryWall");
  r.add<EngineSound>("EngineSound");
  r.add<LevelMusic>("LevelMusic");
}

}  // namespace game
