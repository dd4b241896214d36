// The level designer's tool for single-player levels, on "_Game Setup" beside the level
// controller: wipes a scene and lays down the standard level skeleton, captures where the
// movable pieces stand (player start, enemy tanks, cogs, end pad, main light) into stored
// fields, and rebuilds a level from them. Run from the editor (`ironcog --edit`), never
// by the running game.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"
#include "engine/render/terrain_data.h"

namespace game {

class GameControl;

class Setup final : public engine::Behaviour {
 public:
  // The most objects `delete` removes and the cog slots a capture keeps.
  static constexpr std::size_t kMaxRemoved = 50;
  static constexpr std::size_t kCogSlots = 3;

  engine::Handle<engine::GameObject> CN, LevelDesign, Lighting, Terrain, Clone, BulletClone, Player, MainCamera, Canvas,
      CogsHolder, EndPad, EnemyTanksHolder, PlayerCamera;
  std::vector<engine::Handle<engine::GameObject>> EnemyTanks, Cogs;  // made by the last rebuild
  // ---- the stored layout -----------------------------------------------------------
  std::string level_name;
  int level_number = 1;
  int group_number = 1;
  std::string level_code;
  std::string level_design_premade = "LevelDesignPremade";
  engine::Vec3 SPlayerPos;
  engine::Quat SPlayerRot = engine::Quat::identity();
  std::vector<engine::Vec3> SEnemyPos;
  std::vector<engine::Vec3> SCogsPos;
  engine::Vec3 SEndPadPos;
  engine::Quat SEndPadRot = engine::Quat::identity();
  engine::AnimationClipRef SIntroAni;
  engine::TerrainDataRef STerrain;
  engine::Quat SLight1Rot = engine::Quat::identity();
  float SLight1Brightness = 1;
  bool Multiplayer = false;
  bool built = false;

  void Reset();
  bool reattach();
  bool GCMCAttach();
  void Delete();
  void rebuild(engine::GameObject* Ob);
  // rebuild() with the scenery preset kept as a template file (what the editor keeps);
  // one that cannot be read counts as one that cannot be copied.
  void rebuildFrom(std::string preset);
  void getObjects();
  engine::GameObject* saveIt(bool getOb);
  engine::GameObject* saveLevelDesign();
  bool revert(engine::GameObject* G);

  static void describe(engine::ClassBuilder<Setup>& c);

 private:
  bool holders_ready() const;
  void rebuild_level(engine::GameObject* Ob, bool preset_asked, const std::string& unreadable);
};

}  // namespace game
