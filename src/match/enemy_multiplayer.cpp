/*
 * Carries a bot's mode, health and name to clients: UpdateBot keeps health and name in replicated
 * fields and sends all three in a client call, whose handler passes them to the Enemy on the same
 * object.
 */
#include "match/enemy_multiplayer.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_manager.h"
#include "enemy/enemy.h"

namespace game {

void EnemyMultiplayer::on_start() { bot(); }

Enemy* EnemyMultiplayer::bot() {
  if (!TheBot) TheBot = game_object().get_component<Enemy>();
  return TheBot.get();
}

// kKeepName leaves Myname as it was, yet the call still sends that marker, so the Enemy's
// RecieveCommand has to cope with it.
void EnemyMultiplayer::UpdateBot(int mode, int Health, std::string name) {
  if (name != kKeepName) Myname = name;
  engine::net::client_call(*this, "RpcUpdateBotb", mode, Health, name);
  health = Health;
}

void EnemyMultiplayer::RpcUpdateBotb(int mode, int Health, std::string name) {
  if (Enemy* enemy = bot()) enemy->RecieveCommand(mode, Health, name);
  else engine::log_error("EnemyMultiplayer on " + game_object().name() + " has no Enemy beside it");
}

void EnemyMultiplayer::describe(engine::ClassBuilder<EnemyMultiplayer>& c) {
  c.replicated("Myname", &EnemyMultiplayer::Myname)
      .replicated("health", &EnemyMultiplayer::health)
      .field("TheBot", &EnemyMultiplayer::TheBot)
      .op("UpdateBot", &EnemyMultiplayer::UpdateBot)
      .client_call("RpcUpdateBotb", &EnemyMultiplayer::RpcUpdateBotb, {.id = 1694997996, .channel = 0});
}

}  // namespace game
