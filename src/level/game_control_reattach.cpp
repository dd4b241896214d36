// GameControl.reattach: the level tools' way of linking the controller to a level laid
// out by them (the objects named in the level skeleton and the template holder "Clone").
#include "engine/core/assets.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "foundation/prefs/keys.h"
#include "level/game_control.h"
#include "level/level_lookup.h"
#include "level/player.h"

namespace game {

namespace {
// The template a child of the holder was made from: what the running game copies.
engine::TemplateRef holder_template(engine::GameObject& holder, std::string_view child) {
  engine::GameObject* o = holder.find_child(child);
  return o ? o->template_source() : nullptr;
}
}  // namespace

bool GameControl::reattach() {
  level_code = keys::level_code(group_number, level_number);
  if (!Clone) {
    engine::log_error("Clone is null, you need to reference it in the GameControl component!");
    return false;
  }
  Clone->set_active(false);
  LevelDesign = find_active(engine().scene(), "LevelDesign");
  Player = find_active(engine().scene(), "Player");
  Terrain = find_active(engine().scene(), "Terrain");
  Clone->set_active(true);
  BulletClone = holder_template(*Clone, "bullet");
  Clone->set_active(false);
  EnemyTanksHolder = find_active(engine().scene(), "Enemy_Tanks");
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  EndPad = find_active(engine().scene(), "/EndPad");
  Lighting = find_active(engine().scene(), "Lighting");
  CogsHolder = find_active(engine().scene(), "Cogs");
  Canvas = find_active(engine().scene(), "Canvas");
  CN = find_active(engine().scene(), "CNControlCamera");
  UI = Canvas ? Canvas->get_component<LevelScreens>() : nullptr;
  Nut = holder_template(*Clone, "Nut");
  Bolt = holder_template(*Clone, "Bolt");
  engine::GameObject* camera = find_active(engine().scene(), "PlayerCamera");
  TheCamera = camera ? camera->get_component<engine::Camera>() : nullptr;
  playerScript = Player ? Player->get_component<game::Player>() : nullptr;
  const bool complete = TheCamera && Player && playerScript && Terrain && BulletClone && Clone && EnemyTanksHolder &&
                        MainCamera && EndPad && Lighting && CogsHolder && Canvas && CN;
  if (!complete) {
    engine::log_error("Couldn't reattach to some objects, please reset");
    return false;
  }
  return true;
}

}  // namespace game
