// What a multiplayer bot needs of the two networked companions on its object: the shot
// spawner and the replicated name and health. The multiplayer match implements them, so
// the enemy tank does not depend on the match.
#pragma once

#include <string>
#include <string_view>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace game {

// What a bot update tells every peer (`UpdateBot`, `RecieveCommand`).
inline constexpr int kBotNamed = 0;      // named or respawned: health set, no effect
inline constexpr int kBotHit = 1;
inline constexpr int kBotDestroyed = 2;
inline constexpr std::string_view kKeepName = "none";  // the name does not change

// The bot's shot spawner (the match's MultiplayerShoot): creates the shell on the server
// and on every peer.
class BotShotSpawner : public engine::Behaviour {
 public:
  virtual void Shoot(engine::TemplateRef Bullet, engine::Vec3 direction, engine::Quat Rotation, engine::Vec3 movement,
                     bool bot) = 0;
};

// The bot's replicated state (the match's EnemyMultiplayer): its display name and health
// as every peer sees them.
class BotReplica : public engine::Behaviour {
 public:
  // mode 0: named or respawned, 1: hit, 2: destroyed; a name of "none" keeps the name.
  virtual void UpdateBot(int mode, int Health, std::string name) = 0;
  virtual std::string replicated_name() const = 0;
  virtual int replicated_health() const = 0;
};

}  // namespace game
