/*
 * Builds a level from the template holder, captures the placed pieces into the S fields, and lays
 * the level out again from those fields. Reset makes the skeleton, getObjects records positions
 * and light, and rebuild_level empties the level and places everything anew. Capture and rebuild
 * begin with reattach, which finds the level's objects by name, so those names are a contract
 * between these methods. Each path that succeeds ends its linking in GCMCAttach, which passes the
 * holder and the level's identity to the controller beside this component. revert swaps the whole
 * object for a saved copy.
 */
#include "tools/setup.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/light.h"
#include "engine/render/terrain.h"
#include "foundation/prefs/keys.h"
#include "level/game_control.h"
#include "level/level_lookup.h"
#include "level/scenery.h"
#include "tools/level_skeleton.h"
#include "tools/multiplayer_link.h"

namespace game {

using engine::GameObject;
using engine::Handle;

namespace {

// Null, with an error logged, when the holder or its child is missing. Callers then go on without
// the light's settings.
GameObject* main_light(const Handle<GameObject>& lighting) {
  GameObject* light = lighting ? lighting->find_child("Light1") : nullptr;
  if (!light) engine::log_error("There is no main light \"Light1\" under \"Lighting\"");
  return light;
}

}  // namespace

// ---- the skeleton ----------------------------------------------------------------------

void Setup::Reset() {
  // Checked before anything is removed, because without the holder the cleared level could not be
  // filled again.
  if (!Clone) {
    engine::log_error("Incorrect Setup - Missing Clone Object");
    return;
  }
  // Clears the active top level except this object and the holder, so placed pieces are lost
  // unless they were captured before.
  skeleton::remove_all_except(engine().scene(), {&game_object(), Clone.get()});
  LevelDesign = skeleton::create(engine().scene(), "LevelDesign");
  Terrain = skeleton::create(engine().scene(), "Terrain");
  CogsHolder = skeleton::create(engine().scene(), "Cogs");
  Lighting = skeleton::create(engine().scene(), "Lighting");
  EnemyTanksHolder = skeleton::create(engine().scene(), "Enemy_Tanks");

  Clone->set_active(true);
  Player = skeleton::copy_part(*Clone, "Player", "Player");
  // The template is called "Light", but the copy must be "Light1" under Lighting, the name
  // main_light looks for.
  skeleton::copy_part(*Clone, "Light", "Light1", Lighting.get());
  auto* terrain = Terrain->add_component<engine::Terrain>();
  // The terrain's data is set before the collider is added, since the collider reads its heights
  // from it.
  terrain->data = STerrain;
  terrain->heightmap_pixel_error = 49;
  Terrain->add_component<engine::HeightFieldCollider>();
  // Our height-field collider takes its heights from the terrain beside it.
  Terrain->add_component<GroundTerrain>();
  Canvas = skeleton::copy_part(*Clone, "Canvas", "Canvas");
  EndPad = skeleton::copy_part(*Clone, "EndPad", "EndPad");
  Clone->set_active(false);

  // The interface's events are dispatched by the engine; the object marks where they are set up.
  skeleton::create(engine().scene(), "EventSystem");
  // This camera is a child of the player's copy, so the lookup has to follow the copying of
  // "Player".
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  PlayerCamera = skeleton::copy_part(*Clone, "PlayerCamera", "PlayerCamera");
  LevelDesign->set_static(true);
  Terrain->set_static(true);
  Lighting->set_static(true);
  CN = skeleton::copy_part(*Clone, "CNControlCameraCopy", "CNControlCamera");
  // Comes last, when the objects the controller may look up are in the scene.
  GCMCAttach();
}

// Hands the holder and the level's name and code to whichever controller stands on this object.
// False only when there is neither kind.
bool Setup::GCMCAttach() {
  // Derived anew from group and number at each call, ahead of the branch, so either controller
  // gets a code that matches them.
  level_code = keys::level_code(group_number, level_number);
  auto* gc = game_object().get_component<GameControl>();
  if (!gc) {
    // A multiplayer level's controller takes the holder, the level's name and its intro.
    engine::Component* mc = multiplayer_controller(game_object());
    if (!mc) {
      engine::log_error("Game Control is null, you need to add it to _Game Setup");
      return false;
    }
    // The fields are set by name because the tools do not build on the multiplayer controller's
    // class.
    engine::set_field(*mc, "level_letter", engine::Value(level_code));
    engine::set_field(*mc, "level_name", engine::Value(level_name));
    if (const auto intro = engine::get_field(*this, "SIntroAni")) engine::set_field(*mc, "Intro", *intro);
    reattach_multiplayer_controller(*mc, Clone.get());
    return true;
  }
  // The holder is handed over before the controller's own reattach, which then runs with the
  // current one.
  gc->Clone = Clone;
  gc->reattach();
  gc->level_code = level_code;
  gc->level_number = level_number;
  gc->group_number = group_number;
  gc->level_name = level_name;
  gc->Intro = SIntroAni;
  return true;
}

// Fills the object handles again by looking the objects up by name, then links the controller.
// LevelDesign is not among them: the methods that need the scenery find it by themselves.
bool Setup::reattach() {
  if (!Clone) {
    Clone = find_active(engine().scene(), "Clone");
    if (!Clone) {
      engine::log_error("Cannot attach to Clone, please do it manually");
      return false;
    }
  }
  // The holder is switched on so that the lookup of "Clone/bullet" can go through it, and off
  // again before the rest, so that its own Canvas, EndPad and PlayerCamera are not candidates for
  // the level's.
  Clone->set_active(true);
  Player = find_active(engine().scene(), "Player", Clone.get());
  Terrain = find_active(engine().scene(), "Terrain", Clone.get());
  BulletClone = find_active(engine().scene(), "Clone/bullet");
  Clone->set_active(false);
  EnemyTanksHolder = find_active(engine().scene(), "Enemy_Tanks");
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  EndPad = find_active(engine().scene(), "/EndPad");
  Lighting = find_active(engine().scene(), "Lighting");
  CogsHolder = find_active(engine().scene(), "Cogs");
  Canvas = find_active(engine().scene(), "Canvas");
  CN = find_active(engine().scene(), "CNControlCamera");
  PlayerCamera = find_active(engine().scene(), "PlayerCamera");
  // One missing object fails the whole call and leaves the controller unlinked, though the handles
  // above have already been replaced by what was found.
  if (!Player || !PlayerCamera || !Terrain || !BulletClone || !Clone || !EnemyTanksHolder || !MainCamera || !EndPad ||
      !Lighting || !CogsHolder || !Canvas || !CN) {
    engine::log_error("Couldn't reattach to some objects, please reset");
    return false;
  }
  return GCMCAttach();
}

// ---- capture ---------------------------------------------------------------------------

bool Setup::holders_ready() const {
  if (EnemyTanksHolder && CogsHolder && Canvas) return true;
  engine::log_error("Incorrect setup");
  return false;
}

// Removes the active enemies, cogs and scenery. Enemies and cogs are known by the first letter of
// their names, at any depth under their holders, so other objects there stay; of the scenery, each
// active direct child of LevelDesign goes.
void Setup::Delete() {
  if (!holders_ready()) return;
  std::vector<GameObject*> found = skeleton::named_below(*EnemyTanksHolder, 'E');
  for (GameObject* cog : skeleton::named_below(*CogsHolder, 'C')) found.push_back(cog);
  if (GameObject* scenery = find_active(engine().scene(), "/LevelDesign"))
    for (engine::Transform* t : scenery->transform().children())
      if (t->game_object().active_in_hierarchy()) found.push_back(&t->game_object());
  // Enemies are collected first, then cogs, then scenery, so beyond the limit it is the end of
  // that order that stays in the level.
  if (found.size() > kMaxRemoved) {
    engine::log_info("Only the first " + std::to_string(kMaxRemoved) + " of " + std::to_string(found.size()) +
                     " objects are removed");
    found.resize(kMaxRemoved);
  }
  // An object collected below another collected one goes with it.
  std::vector<Handle<GameObject>> doomed(found.begin(), found.end());
  // Goes through handles instead of the raw pointers, because destroying a parent also ends
  // children collected after it; their handles then give null and are passed over.
  for (auto& h : doomed)
    if (GameObject* o = h.get()) engine().scene().destroy_immediate(*o);
}

// Captures the level as it stands into the S fields. When reattach or the holder check fails it
// returns before writing any of them, so the earlier capture survives.
void Setup::getObjects() {
  if (!reattach()) {
    engine::log_error("Failed to get objects because reattching failed");
    return;
  }
  if (!holders_ready()) return;
  engine::log_info("Getting objects");
  if (GameObject* light = main_light(Lighting)) {
    SLight1Rot = light->transform().rotation();
    if (auto* l = light->get_component<engine::Light>()) SLight1Brightness = l->intensity;
  }
  SEnemyPos.clear();
  // The hierarchy's order becomes the index order, and rebuild_level numbers the enemies by it.
  for (GameObject* e : skeleton::named_below(*EnemyTanksHolder, 'E')) SEnemyPos.push_back(e->transform().position());
  const auto cogs = skeleton::named_below(*CogsHolder, 'C');
  if (cogs.size() > kCogSlots)
    engine::log_info("A level keeps " + std::to_string(kCogSlots) + " cogs; " + std::to_string(cogs.size()) + " were found");
  // Unlike the enemies' list, this one has a fixed length. With two cogs found, slots 0 and 1 hold
  // their positions and the others hold zero; cogs beyond the last slot are not recorded.
  SCogsPos.assign(kCogSlots, engine::Vec3::zero());
  for (std::size_t k = 0; k < cogs.size() && k < kCogSlots; ++k) SCogsPos[k] = cogs[k]->transform().position();
  // Player and EndPad need no null check here, since reattach succeeds only when both were found.
  SPlayerPos = Player->transform().position();
  SPlayerRot = Player->transform().rotation();
  SEndPadPos = EndPad->transform().position();
  SEndPadRot = EndPad->transform().rotation();
}

// ---- rebuild ---------------------------------------------------------------------------

void Setup::rebuild(GameObject* Ob) { rebuild_level(Ob, Ob != nullptr, {}); }

void Setup::rebuildFrom(std::string preset) {
  // Reading the preset is part of copying it: a preset that cannot be read is one that
  // cannot be copied, and the rest of the level is rebuilt all the same.
  std::string why;
  // Keeps the loaded template alive during the rebuild, because only a raw pointer to its
  // prototype is passed on.
  engine::TemplateRef t;
  if (!preset.empty()) {
    // The asset loader takes its key as a JSON value, so the name is wrapped in one.
    const auto key = engine::JsonDocument::string(preset);
    t = std::dynamic_pointer_cast<const engine::Template>(engine().assets().load(engine::Template::kKind, key.root(), why));
  }
  // The last argument is what the error will show: the loader's reason if it gave one, else the
  // preset's name. With an empty preset both are empty, and only the general message is logged.
  rebuild_level(t ? &t->prototype() : nullptr, true, why.empty() ? preset : why);
}

// Lays the level out from the S fields. Everything that can stop it is checked before Delete, so a
// failed check leaves the placed pieces in the level. preset_asked tells a rebuild without scenery
// from one whose preset is missing: both pass a null Ob, but only the second reports it.
void Setup::rebuild_level(GameObject* Ob, bool preset_asked, const std::string& unreadable) {
  if (!reattach()) {
    engine::log_error("Failed to rebuild because reattching failed");
    return;
  }
  GameObject* light = main_light(Lighting);
  // The templates are looked up with the holder switched on; the pointers stay good after it is
  // switched off, and the copies below are made from them.
  Clone->set_active(true);
  GameObject* enemy_template = Clone->find_child("Enemy");
  GameObject* cog_template = Clone->find_child("Cog");
  Clone->set_active(false);
  // The holders go to the origin before the pieces are placed, because moving a holder later would
  // carry its children away from their captured positions.
  for (GameObject* holder : {Canvas.get(), EnemyTanksHolder.get(), Terrain.get(), CogsHolder.get()})
    if (holder) holder->transform().set_position(engine::Vec3::zero());
  if (!holders_ready()) return;
  if (!enemy_template || !cog_template) {
    // Without them the level would be emptied and not laid out again.
    engine::log_error("Incorrect setup");
    return;
  }
  // From here on the old pieces are gone, including the scenery, whether or not a preset was asked
  // for.
  Delete();
  Player->transform().set_pose(SPlayerPos, SPlayerRot);
  EndPad->transform().set_pose(SEndPadPos, SEndPadRot);
  engine::log_info(std::to_string(SEnemyPos.size()));
  // Starts from empty handles, one for each captured enemy, so none is left pointing at an enemy
  // just deleted.
  EnemyTanks.assign(SEnemyPos.size(), {});
  Cogs.assign(kCogSlots, {});
  engine::Scene& scene = engine().scene();
  for (std::size_t k = 0; k < SEnemyPos.size(); ++k) {
    GameObject* e = scene.instantiate(*enemy_template, SEnemyPos[k], enemy_template->transform().rotation(),
                                      EnemyTanksHolder.get());
    // Three captured positions give "Enemy 0", "Enemy 1" and "Enemy 2". The leading E is what
    // Delete and getObjects search for, as is the C of the cogs below.
    e->set_name("Enemy " + std::to_string(k));
    e->transform().set_position(SEnemyPos[k]);
    EnemyTanks[k] = e;
  }
  // Bounded both by the captured list, which may be shorter if nothing was captured yet, and by
  // the slots in Cogs.
  for (std::size_t k = 0; k < SCogsPos.size() && k < kCogSlots; ++k) {
    GameObject* c = scene.instantiate(*cog_template, SCogsPos[k], cog_template->transform().rotation(), CogsHolder.get());
    c->set_name("Cog " + std::to_string(k));
    c->transform().set_position(SCogsPos[k]);
    Cogs[k] = c;
  }
  if (auto* terrain = Terrain->get_component<engine::Terrain>()) terrain->data = STerrain;
  // A missing light was logged by main_light already and does not stop the rebuild.
  if (light) {
    light->transform().set_rotation(SLight1Rot);
    if (auto* l = light->get_component<engine::Light>()) l->intensity = SLight1Brightness;
  }
  if (preset_asked) {
    engine::log_info("GameObject");
    GameObject* scenery = find_active(engine().scene(), "LevelDesign");
    // A null Ob means the preset could not be loaded; it takes the same error branch as a failed
    // copy.
    GameObject* copy = Ob ? scene.instantiate(*Ob, engine::Vec3::zero(), Ob->transform().rotation(), scenery) : nullptr;
    if (copy) {
      copy->set_name(level_design_premade);
      copy->transform().set_position(engine::Vec3::zero());
    } else {
      if (!unreadable.empty()) engine::log_error("The scenery preset cannot be read: " + unreadable);
      engine::log_info("Level Design preset has become corrupted, sorry!");
    }
  }
  // reattach linked the controller before the pieces were replaced, so it is linked once more now
  // that the new ones stand.
  GCMCAttach();
}

// Returns this object for the caller to save, capturing the level first if asked. A failed capture
// is only logged: the object is returned with its earlier values.
GameObject* Setup::saveIt(bool getOb) {
  if (getOb) getObjects();
  return &game_object();
}

// Null when the level has no active top-level LevelDesign.
GameObject* Setup::saveLevelDesign() { return find_active(engine().scene(), "/LevelDesign"); }

// Replaces this object with a copy of the saved one. False means that nothing was replaced; true
// means that the copy is in place, even if it could not be linked to the level.
bool Setup::revert(GameObject* G) {
  if (!G) {
    engine::log_error("Reverting error: there is no saved \"_Game Setup\" object");
    return false;
  }
  engine::Scene& scene = engine().scene();
  // The copy replaces this object; this one goes at the end of the frame, after its call.
  GameObject* copy = scene.instantiate(*G, engine::Vec3::zero(), engine::Quat::identity());
  if (!copy) {
    engine::log_error("Reverting error: the saved object cannot be copied");
    return false;
  }
  copy->set_name("_Game Setup");
  // Both objects are in the scene until the frame ends, so the old one gives up its name and
  // lookups of "/_Game Setup" reach the copy.
  game_object().set_name("_Game Setup (replaced)");
  scene.destroy(game_object());
  if (Clone) Clone->set_active(true);
  // A saved copy keeps no references to the level's objects (a template points only
  // inside itself): its tools take the holder and find the level again, which leaves the
  // holder switched off as a level must keep it, else its templates would play along.
  for (auto& c : copy->components())
    if (c->class_info().field("Clone")) engine::set_field(*c, "Clone", engine::Value(Clone.get()));
  // Without a Setup on the copy, or with a failed reattach, the holder is switched off here
  // instead.
  if (auto* tools = copy->get_component<Setup>(); tools && tools->reattach())
    engine::log_info("Reverted \"_Game Setup\" from the saved copy and linked it to the level again");
  else if (Clone)
    Clone->set_active(false);
  return true;
}

// The names given here are those that scene files and set_field use: new levels are written with
// "STerrain" and "level_name", and revert looks for "Clone". Renaming one cuts that link without a
// compile error. The operation "delete" runs Delete, since C++ reserves the lower-case word.
void Setup::describe(engine::ClassBuilder<Setup>& c) {
  c.field("CN", &Setup::CN)
      .field("LevelDesign", &Setup::LevelDesign)
      .field("Lighting", &Setup::Lighting)
      .field("Terrain", &Setup::Terrain)
      .field("Clone", &Setup::Clone)
      .field("BulletClone", &Setup::BulletClone)
      .field("Player", &Setup::Player)
      .field("MainCamera", &Setup::MainCamera)
      .field("Canvas", &Setup::Canvas)
      .field("CogsHolder", &Setup::CogsHolder)
      .field("EndPad", &Setup::EndPad)
      .field("EnemyTanksHolder", &Setup::EnemyTanksHolder)
      .field("PlayerCamera", &Setup::PlayerCamera)
      .field("EnemyTanks", &Setup::EnemyTanks)
      .field("Cogs", &Setup::Cogs)
      .field("level_name", &Setup::level_name)
      .field("level_number", &Setup::level_number)
      .field("group_number", &Setup::group_number)
      .field("level_code", &Setup::level_code)
      .field("level_design_premade", &Setup::level_design_premade)
      .field("SPlayerPos", &Setup::SPlayerPos)
      .field("SPlayerRot", &Setup::SPlayerRot)
      .field("SEnemyPos", &Setup::SEnemyPos)
      .field("SCogsPos", &Setup::SCogsPos)
      .field("SEndPadPos", &Setup::SEndPadPos)
      .field("SEndPadRot", &Setup::SEndPadRot)
      .field("SIntroAni", &Setup::SIntroAni)
      .field("STerrain", &Setup::STerrain)
      .field("SLight1Rot", &Setup::SLight1Rot)
      .field("SLight1Brightness", &Setup::SLight1Brightness)
      .field("Multiplayer", &Setup::Multiplayer)
      .field("built", &Setup::built)
      .op("Reset", &Setup::Reset)
      .op("reattach", &Setup::reattach)
      .op("GCMCAttach", &Setup::GCMCAttach)
      .op("delete", &Setup::Delete)
      .op("rebuild", &Setup::rebuild)
      .op("rebuildFrom", &Setup::rebuildFrom)
      .op("getObjects", &Setup::getObjects)
      .op("saveIt", &Setup::saveIt)
      .op("saveLevelDesign", &Setup::saveLevelDesign)
      .op("revert", &Setup::revert);
}

}  // namespace game
