// The shot of every networked tank, human or bot. The shooter's machine asks the server
// (`CmdShootR`); the server creates the shell named "Bullet " + the shooter's name, pushes
// it once, counts a human's shot and spawns it on every peer, keeping its own copy as the
// one that decides the shell's end.
//
// A client is not trusted with its shot: the server names the shooter after the tank the
// command arrived on (the networking layer runs a command only from the connection that
// owns the tank), counts every client's shot as a human's, and refuses, with a log line, a
// shell that starts away from the tank's barrel, a push stronger than the tank's own, and
// shots faster than the tank can fire.
#pragma once

#include <string>

#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"
#include "enemy/bot_companions.h"

namespace game {

class GameControl;
class PlayerMultiplayer;

class MultiplayerShoot final : public BotShotSpawner {
 public:
  engine::Handle<GameControl> GC;           // "_Game Setup" when empty
  engine::TemplateRef Bullet;               // the level controller's MBulletClone when empty
  engine::Handle<PlayerMultiplayer> PM;     // the networked player beside it (human tanks)
  // What a human tank's shot may be: the networked tank's own push and firing interval,
  // and how far from its barrel (as the server last saw it) the shell may start: the
  // tank puts it 3 m ahead and may have turned a little; what it may have driven since its
  // last reported pose comes on top.
  float most_force = 1800;
  float cooldown = 0.3f;  // seconds: 15 physics steps
  float muzzle_reach = 8;

  // On the shooter's machine; `Bullet` is not used (the server takes its own template).
  void Shoot(engine::TemplateRef Bullet, engine::Vec3 direction, engine::Quat Rotation, engine::Vec3 movement,
             bool bot) override;
  // On the server: `direction` is where the shell starts, `movement` its push. `BName` and
  // `bot` are the shooter's word and are not taken from a client.
  void CmdShootR(engine::Vec3 direction, engine::Quat Rotation, engine::Vec3 movement, std::string BName, bool bot);

  // Shells this server fired for the tank, and shots it refused, since the tank appeared.
  int fired_shots() const { return fired_; }
  int refused_shots() const { return refused_; }

  static void describe(engine::ClassBuilder<MultiplayerShoot>& c);

 private:
  bool find_controller();
  bool is_server_bot() const;
  std::string shooter_name() const;
  std::string refusal(engine::Vec3 start, engine::Vec3 push);
  float travel_since_last_pose() const;
  void count_human_shot();
  void fire_shell(engine::Vec3 start, engine::Quat rotation, engine::Vec3 push, const std::string& shooter);

  // Shots arrive as fired give or take the network's jitter: a budget of shots refills at
  // one per `cooldown` and holds at most two, so a shot that arrives just behind a delayed
  // one is taken while steady fire faster than the tank's is not.
  double budget_ = 2;
  double budget_time_ = -1;
  int fired_ = 0;
  int refused_ = 0;
};

}  // namespace game
