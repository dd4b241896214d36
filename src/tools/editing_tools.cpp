/*
 * Keeps one level's working set of objects in handles: finds them again by name, lays out a fresh
 * scene from the parts under Clone, and rebuilds Clone from pieces in the scene. Clone is the
 * hinge: Reset reads its parts and Save writes them, so the part names used on both sides must
 * agree. Save goes through reattach first and works on the handles it fills. All three leave Clone
 * inactive once they have had it active, so the templates stay out of the running level.
 */
#include "tools/editing_tools.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/terrain.h"
#include "level/game_control.h"
#include "level/level_lookup.h"
#include "tools/level_skeleton.h"
#include "tools/multiplayer_link.h"
#include "tools/setup.h"

namespace game {

using engine::GameObject;

// Fills the handles by name and reports whether the checked ones were found. A Clone handle that
// is already set is kept; the scene is searched for one only when it is empty. The other handles
// are overwritten even when the result is false, so a failed call can leave some of them empty.
bool EditingTools::reattach() {
  if (!Clone) {
    Clone = find_active(engine().scene(), "Clone");
    if (!Clone) {
      engine::log_error("Cannot attach to Clone, please do it manually");
      return false;
    }
  }
  // Clone is active just for the lookups that concern its children and goes inactive before the
  // rest of the scene is searched. While active it may show a Player of its own, which is why the
  // Player search is also given Clone.
  Clone->set_active(true);
  Player = find_active(engine().scene(), "Player", Clone.get());
  BulletClone = find_active(engine().scene(), "Clone/bullet");
  Bolt = find_active(engine().scene(), "Clone/Bolt");
  Nut = find_active(engine().scene(), "Clone/Nut");
  Clone->set_active(false);
  EnemyTanksHolder = find_active(engine().scene(), "Enemy_Tanks");
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  EndPad = find_active(engine().scene(), "/EndPad");
  Lighting = find_active(engine().scene(), "Lighting");
  CogsHolder = find_active(engine().scene(), "Cogs");
  Canvas = find_active(engine().scene(), "Canvas");
  CN = find_active(engine().scene(), "CNControlCamera");
  PlayerCamera = find_active(engine().scene(), "PlayerCamera");
  if (!Player || !BulletClone || !Clone || !EnemyTanksHolder || !MainCamera || !EndPad || !Lighting || !CogsHolder ||
      !Canvas || !CN || !Bolt || !Nut) {
    engine::log_error("Couldn't reattach to some objects, please reset");
    return false;
  }
  return true;
}

// Replaces the scene's content with a minimal level copied from Clone. Without Clone it stops
// before anything is removed, since there would be nothing to copy from.
void EditingTools::Reset() {
  if (!Clone) {
    engine::log_error("Incorrect Setup - Missing Clone Object");
    return;
  }
  // This object and Clone must survive: the one runs this code, the other supplies every part
  // copied below.
  skeleton::remove_all_except(engine().scene(), {&game_object(), Clone.get()}, "TestingPlane");
  Terrain = skeleton::create(engine().scene(), "Terrain");
  CogsHolder = skeleton::create(engine().scene(), "Cogs");
  Lighting = skeleton::create(engine().scene(), "Lighting");
  EnemyTanksHolder = skeleton::create(engine().scene(), "Enemy_Tanks");
  Clone->set_active(true);
  Player = skeleton::copy_part(*Clone, "Player", "Player");
  skeleton::copy_part(*Clone, "Light", "Light1", Lighting.get());
  // The four numbers are raw quaternion components, not degrees. Their length is the square root
  // of 50² + 180² + 50², about 193.4, so normalising gives roughly 0.259, 0.931, 0, 0.259. The
  // second light thus shines from another direction than the first.
  if (GameObject* second = skeleton::copy_part(*Clone, "Light", "Light2", Lighting.get()))
    second->transform().set_rotation(engine::Quat{50, 180, 0, 50}.normalized());
  Terrain->add_component<engine::Terrain>();
  Canvas = skeleton::copy_part(*Clone, "Canvas", "Canvas");
  EndPad = skeleton::copy_part(*Clone, "EndPad", "EndPad");
  Clone->set_active(false);
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  CN = skeleton::copy_part(*Clone, "CNControlCameraCopy", "CNControlCamera");
  skeleton::copy_part(*Clone, "Enemy", "Enemy1", EnemyTanksHolder.get());
  skeleton::copy_part(*Clone, "Cog", "Cog1", CogsHolder.get());
  skeleton::create(engine().scene(), "EventSystem");
  PlayerCamera = skeleton::copy_part(*Clone, "PlayerCamera", "PlayerCamera");
  // GameControl wins when present; the multiplayer controller is looked up only without it. Either
  // way the controller must be reattached, because the objects it referred to were just removed
  // and made anew.
  auto* gc = game_object().get_component<GameControl>();
  engine::Component* mc = gc ? nullptr : multiplayer_controller(game_object());
  if (mc) {
    reattach_multiplayer_controller(*mc, Clone.get());
    return;
  }
  if (!gc) {
    engine::log_error("Game Control is null, you need to add it to _Game Setup");
    return;
  }
  // Clone is handed over first, so that the controller's reattach runs with the same holder as
  // this tool.
  gc->Clone = Clone;
  gc->reattach();
}

namespace {
// Gives null for an empty handle as well as for a holder without children, so Save can test one
// pointer for both cases.
GameObject* first_child(const engine::Handle<GameObject>& holder) {
  return holder && holder->transform().child_count() > 0 ? &holder->transform().children().front()->game_object()
                                                         : nullptr;
}
}  // namespace

// Builds a new Clone from the level's current pieces. Everything that can be missing among the
// enemy, light, cog and bullet is checked before the old holder is touched, so an early return
// leaves the old templates in place.
void EditingTools::Save() {
  if (Clone) Clone->set_active(true);
  if (!reattach()) {
    if (Clone) Clone->set_active(false);
    return;
  }
  // The first child of each holder becomes the template: with Enemy1 and Enemy2 under Enemy_Tanks,
  // it is Enemy1 that later levels copy.
  GameObject* enemy = first_child(EnemyTanksHolder);
  GameObject* light = first_child(Lighting);
  GameObject* cog = first_child(CogsHolder);
  GameObject* shell = Clone->find_child("bullet");
  if (!enemy || !light || !cog || !shell) {
    // The holder is only replaced once every template can be made again.
    engine::log_error("Templates not saved: the scene needs an enemy under Enemy_Tanks, a light under Lighting and a cog under Cogs");
    Clone->set_active(false);
    return;
  }
  engine::Scene& scene = engine().scene();
  // The bullet, bolt and nut have no counterpart placed in the level, so the originals move over.
  // They must leave the old holder before it is destroyed, or they would go with it.
  for (GameObject* kept : {shell, Bolt.get(), Nut.get()}) kept->transform().set_parent(nullptr);
  scene.destroy_immediate(*Clone);
  GameObject* holder = skeleton::create(engine().scene(), "Clone");
  Clone = holder;
  for (GameObject* kept : {shell, Bolt.get(), Nut.get()}) kept->transform().set_parent(&holder->transform());
  // The copies take fixed part names whatever the scene objects are called, because Reset asks for
  // exactly these names.
  skeleton::copy_object(*Player, "Player", holder);
  skeleton::copy_object(*PlayerCamera, "PlayerCamera", holder);
  skeleton::copy_object(*enemy, "Enemy", holder);
  skeleton::copy_object(*light, "Light", holder);
  skeleton::copy_object(*Canvas, "Canvas", holder);
  skeleton::copy_object(*EndPad, "EndPad", holder);
  skeleton::copy_object(*cog, "Cog", holder);
  skeleton::copy_object(*CN, "CNControlCameraCopy", holder);
  BulletClone = shell;
  // The other tools on this object refer to the holder too; the old one is gone.
  if (auto* setup = game_object().get_component<Setup>()) setup->Clone = holder;
  if (auto* gc = game_object().get_component<GameControl>()) gc->Clone = holder;
  Clone->set_active(false);
}

// The strings here are what other code uses to reach the members: the editor's menu runs
// EditingTools.Reset and EditingTools.Save by name, so renaming an op means changing those
// commands too.
void EditingTools::describe(engine::ClassBuilder<EditingTools>& c) {
  c.field("CN", &EditingTools::CN)
      .field("Lighting", &EditingTools::Lighting)
      .field("Terrain", &EditingTools::Terrain)
      .field("Clone", &EditingTools::Clone)
      .field("BulletClone", &EditingTools::BulletClone)
      .field("Player", &EditingTools::Player)
      .field("MainCamera", &EditingTools::MainCamera)
      .field("Canvas", &EditingTools::Canvas)
      .field("CogsHolder", &EditingTools::CogsHolder)
      .field("EndPad", &EditingTools::EndPad)
      .field("EnemyTanksHolder", &EditingTools::EnemyTanksHolder)
      .field("Bolt", &EditingTools::Bolt)
      .field("Nut", &EditingTools::Nut)
      .field("PlayerCamera", &EditingTools::PlayerCamera)
      .field("EnemyTanks", &EditingTools::EnemyTanks)
      .field("Cogs", &EditingTools::Cogs)
      .field("built", &EditingTools::built)
      .op("reattach", &EditingTools::reattach)
      .op("Reset", &EditingTools::Reset)
      .op("Save", &EditingTools::Save);
}

}  // namespace game
