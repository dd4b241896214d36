// The bot's side of a fight, all on the server: its shots go through its networked shot
// spawner; a shell takes 10 of its health and credits the shooter with the hit (and the
// kill when it is the last 10); a destroyed bot is announced on every player's console
// and comes back at a spawn point. Every change of its health reaches every machine
// through its replicated companion, which also shows the explosion there.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/math/rounding.h"
#include "engine/physics/rigidbody.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "level/shot_credit.h"
#include "level/spawn_rotation.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

constexpr int kShellDamage = 10;
constexpr float kBotShellPush = 1500;           // along the model's forward (-X)
constexpr float kBotBlastForce = 8000;
constexpr float kBotBlastRadius = 5000;
constexpr double kHitImmunity = 0.1;            // seconds: shells arriving together count once
constexpr double kBackAfterElimination = 2;     // seconds
constexpr double kBackAfterFall = 1;
constexpr int kRespawnConstraints = engine::kFreezePositionX | engine::kFreezePositionZ | engine::kFreezeRotationY;

}  // namespace

void Enemy::fire_bot_shell() {
  Shots = engine::saturating_add(Shots, 1);
  if (!MS || !barrel || !Model) return;
  const engine::Transform& b = barrel->transform();
  const Vec3 at = b.position() + b.transform_direction(Vec3::left());  // one unit ahead of the barrel
  const Vec3 push = Model->transform().transform_direction(Vec3(-kBotShellPush, 0, 0));
  MS->Shoot(BulletClone, at, Model->transform().rotation(), push, true);
}

void Enemy::bot_hit(GameObject& shell) {
  if (shell_spares(shell, game_object())) {  // a team-mate's shell, or a shield
    burst_harmlessly(shell);
    return;
  }
  Dying = true;
  if (resting_) wake_body();
  Health = std::max(0, Health - kShellDamage);
  if (EM) EM->UpdateBot(kBotHit, Health, std::string(kKeepName));
  GameObject* shooter = find_shooter(shell);
  if (shooter && shooter->name() != name()) credit_hit(*shooter);
  if (Health > 0) {
    engine::destroy(&shell);
    invoke("Vun", kHitImmunity);
    return;
  }
  // Eliminated. The kill counts even when the shell was the bot's own.
  if (shooter) credit_kill(*shooter);
  Deaths = engine::saturating_add(Deaths, 1);
  if (EM) EM->UpdateBot(kBotDestroyed, Health, std::string(kKeepName));
  send_console_line(participant_name(shell.name()) + " eliminated " + participant_name(name()));
  invoke("GoBack", kBackAfterElimination);
  const Vec3 blast_centre = shell.transform().position() - Vec3(0.3f, 2, -0.3f);
  engine::destroy(&shell);
  halt();
  Active = false;
  if (rb) {
    rb->set_constraints(engine::kFreezeNone);
    rb->add_explosion_force(kBotBlastForce, blast_centre, kBotBlastRadius);
  }
}

// Destroyed without a shell (fallen off the map, tipped or rolled over): no one is credited.
void Enemy::bot_fell() {
  Health = 0;
  invoke("GoBack", kBackAfterFall);
  halt();
  Active = false;
  if (EM) EM->UpdateBot(kBotDestroyed, 0, std::string(kKeepName));
  send_console_line(participant_name(name()) + " fell over");
}

void Enemy::GoBack() {
  if (GC) {
    if (engine::Transform* spawn = choose_free_spawn_point(*GC, R, game_object())) {
      const Vec3 at = spawn->position();
      if (agent) agent->warp(at);
      transform().set_position(at);
    }
  }
  if (rb) {
    rb->set_constraints(kRespawnConstraints);
    rb->set_velocity(Vec3::zero());
    rb->set_angular_velocity(Vec3::zero());
  }
  // The body back upright under the root, as the upright check keeps it.
  if (Model) {
    if (rb) rb->set_is_kinematic(true);
    Model->transform().set_local_pose(Vec3::zero(), engine::Quat::euler(0, kBodyYaw, 0));
    if (rb) rb->set_is_kinematic(false);
  }
  Dying = false;
  Active = true;
  Health = 100;
  if (EM) EM->UpdateBot(kBotNamed, 100, std::string(kKeepName));
}

}  // namespace game
