// A bot's networked half, beside its Enemy: its display name and health, replicated to
// every peer (late joiners get the current ones), and the client call by which the server
// tells every peer that the bot was named or respawned (mode 0), hit (1) or destroyed (2),
// which shows there through the bot's `RecieveCommand`.
#pragma once

#include <string>

#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "enemy/bot_companions.h"

namespace game {

class Enemy;

class EnemyMultiplayer final : public BotReplica {
 public:
  engine::net::Replicated<std::string> Myname;  // e.g. Bot_3
  engine::net::Replicated<int> health{100};     // as last set by the server
  engine::Handle<Enemy> TheBot;            // the Enemy beside it

  void on_start() override;

  // Server: after every change of the bot's health and when the bot is spawned. A name of
  // "none" keeps the name.
  void UpdateBot(int mode, int Health, std::string name) override;
  // Every client, the host's own included.
  void RpcUpdateBotb(int mode, int Health, std::string name);

  std::string replicated_name() const override { return Myname.get(); }
  int replicated_health() const override { return health.get(); }

  static void describe(engine::ClassBuilder<EnemyMultiplayer>& c);

 private:
  Enemy* bot();
};

}  // namespace game
