/*
 * Draws a bolt pickup to the player's tank and hands it over on contact range. Start-up finds the
 * tank and its script, or switches the object off in a match; each physics step then turns the
 * distance into a force or a collection. An empty Player handle makes a step do nothing, which
 * covers both a level without a tank and a bolt already collected.
 */
#include "level/bolt_script.h"

#include "engine/core/engine.h"
#include "engine/math/random.h"
#include "level/game_control.h"
#include "level/player.h"

namespace game {

void BoltScript::on_start() {
  engine::GameObject* setup = engine().scene().find("_Game Setup");
  auto* gc = setup ? setup->get_component<GameControl>() : nullptr;
  Multiplayer = gc && gc->M;
  if (Multiplayer) {
    game_object().set_active(false);  // pickups exist only in single-player
    return;
  }
  Player = engine().scene().find("Player");
  rb = game_object().get_component<engine::Rigidbody>();
  PlayerScript = Player ? Player->get_component<game::Player>() : nullptr;
}

void BoltScript::on_physics_step() {
  if (!Player) return;
  const engine::Vec3 tank = Player->transform().position();
  const engine::Vec3 here = transform().position();
  // At 20 units p is -5 and nothing happens; at 10 it is 5, which scales the offset to the tank
  // into a force; at 3 it is 12, past the 11.5 that collects.
  const float p = 15 - engine::Vec3::distance(here, tank);
  // The pull grows as the pickup nears the tank.
  if (p > 0 && rb) rb->add_force((tank - here) * p);
  if (p > 11.5f) {
    if (PlayerScript) {
      PlayerScript->GetBolt();
      const engine::AudioClipRef clips[] = {Bolt1, Bolt2, Bolt3, Bolt4, Bolt5};
      PlayerScript->BoltSound(clips[engine::Random::shared().range(0, 5)]);
    }
    engine::destroy(&game_object());
    Player.reset();  // collected once, even if the frame has more steps
  }
}

void BoltScript::describe(engine::ClassBuilder<BoltScript>& c) {
  c.field("Multiplayer", &BoltScript::Multiplayer)
      .field("Player", &BoltScript::Player)
      .field("Bolt1", &BoltScript::Bolt1)
      .field("Bolt2", &BoltScript::Bolt2)
      .field("Bolt3", &BoltScript::Bolt3)
      .field("Bolt4", &BoltScript::Bolt4)
      .field("Bolt5", &BoltScript::Bolt5)
      .field("rb", &BoltScript::rb)
      .field("PlayerScript", &BoltScript::PlayerScript);
}

}  // namespace game
