// Small editing commands on "_Game Setup" while a level is built: find the level's
// objects again, lay down a minimal skeleton for a new level, and refresh the template
// holder "Clone" from the pieces placed in the scene. Run from the editor only.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

class EditingTools final : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> CN, Lighting, Terrain, Clone, BulletClone, Player, MainCamera, Canvas, CogsHolder,
      EndPad, EnemyTanksHolder, Bolt, Nut, PlayerCamera;
  std::vector<engine::Handle<engine::GameObject>> EnemyTanks, Cogs;
  bool built = false;

  bool reattach();
  void Reset();
  void Save();

  static void describe(engine::ClassBuilder<EditingTools>& c);
};

}  // namespace game
