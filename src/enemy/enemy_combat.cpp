// The enemy's fighting side: the checks of every physics step (cooldown, hazards that
// destroy it, the line of fire), firing a shell, being hit by one, and what a
// destruction counts.
#include "engine/core/engine.h"
#include "engine/math/rounding.h"
#include "engine/physics/physics.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "level/tank_parts.h"
#include "level/tank_boosts.h"
#include "level/tank_sides.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

constexpr float kModelAdrift = 10;      // a model this far from its tank has been knocked off it
constexpr float kFallenBelow = -15;     // below this height a tank has fallen off the map
constexpr float kSightRange = 30;       // single-player line of fire
constexpr float kBotSightRange = 200;
constexpr float kTankReach = 5;         // from a tank's origin to the far corner of its volumes
constexpr int kFirstSightCooldown = 7;  // first sighting: fires when this has run down to 4
constexpr int kFireAtOrBelow = 4;
constexpr int kSinglePlayerCooldown = 30;
constexpr int kBotCooldown = 20;
constexpr float kShellPush = 1500;      // along the model's forward (-X)
constexpr float kBlastForce = 8000;
constexpr float kBlastRadius = 5000;
constexpr double kRemovalDelay = 2.5;   // seconds from destruction to removal

// Tipped over or rolled over: an angle in (89, 300) degrees.
bool tipped(float degrees) { return degrees > 89 && degrees < 300; }

}  // namespace

// ---- every physics step --------------------------------------------------------------

void Enemy::on_physics_step() {
  if (!isServer) return;
  if (Network && GC && GC->MstopAll) {  // the match is over
    halt();
    return;
  }
  if (ShootCooldown > 0) --ShootCooldown;
  rest_or_wake();
  check_hazards();
  check_line_of_fire();
}

void Enemy::check_hazards() {
  const Vec3 root = transform().position();
  // A resting body lies under its root on the terrain: only a fall can end it.
  if (resting_) {
    if (!Dying && root.y < kFallenBelow) destroy_by_falling();
    return;
  }
  if (Model && !Dying && Vec3::distance(Model->transform().position(), root) > kModelAdrift) destroy_by_falling();
  // The body's angles are read once a step: only putting the body upright (or a
  // destruction) can change them before the tipping checks below.
  Vec3 body;
  bool body_read = false;
  if (rb && !Dying) {
    body = rb->transform().local_euler_angles();
    body_read = !keep_body_upright(body);
  }
  if (!Dying && root.y < kFallenBelow) {
    destroy_by_falling();
    body_read = false;
  }
  if (!rb) return;
  if (!body_read) body = rb->transform().local_euler_angles();
  if (!Dying && tipped(body.x)) destroy_by_falling();
  if (!Dying && tipped(body.z)) destroy_by_falling();
}

// The body drifts in yaw and sideways as it meets the ground; it is put back under the
// root, keeping its pitch, roll and height. `e` is the body's local Euler angles; true
// when the body was put back (its angles are then new).
bool Enemy::keep_body_upright(Vec3 e) {
  if (resting_ || (e.y <= kBodyYaw + 1 && e.y >= kBodyYaw - 1)) return false;
  engine::Transform& body = rb->transform();
  rb->set_is_kinematic(true);
  body.set_local_euler_angles({e.x, kBodyYaw, e.z});
  body.set_local_position({0, body.local_position().y, 0});
  rb->set_is_kinematic(false);
  return true;
}

void Enemy::check_line_of_fire() {
  if (!Active || Dying || !barrel) return;
  if (Network) {  // a bot fires at players and at other bots (in a team match, the other team's)
    const engine::Transform& b = barrel->transform();
    const Vec3 from = b.position(), aim = b.transform_direction(Vec3::left());
    if (!participant_may_be_in_line(from, aim)) return;
    const auto hit = engine::raycast(engine(), from, aim, kBotSightRange);
    if (!hit) return;
    const GameObject& seen = tank_of(*hit->game_object);
    if ((seen.compare_tag("Player") || seen.compare_tag("enemy")) && !team_mates(game_object(), seen)) Shoot();
    return;
  }
  // While the tank lives its barrel stays within `kBarrelReach` of its root, and the
  // line of fire reaches no farther than `kLineReach` from the barrel: a player beyond
  // both needs no barrel pose worked out (the tank's parts move every frame).
  constexpr float kBarrelReach = kModelAdrift + 3;
  constexpr float kLineReach = kSightRange + kTankReach + 1;  // the sight, the player's tank, a margin
  if (GC && GC->Player &&
      Vec3::distance(GC->Player->transform().position(), transform().position()) > kBarrelReach + kLineReach)
    return;
  const engine::Transform& b = barrel->transform();
  const Vec3 from = b.position();
  const Vec3 aim = b.transform_direction(Vec3::left());
  if (!player_may_be_in_line(from, aim)) return;
  const auto hit = engine::raycast(engine(), from, aim, kSightRange);
  if (hit && tank_of(*hit->game_object).compare_tag("Player")) Shoot();
}

// A ray cast walks the height field under it; with a dozen tanks every step that is most
// of their cost. The player's tank lies within `kTankReach` of its origin, so a ray that
// passes farther from that origin, or ends before it, cannot hit it and is not cast.
bool Enemy::player_may_be_in_line(Vec3 from, Vec3 aim) const {
  if (!GC || !GC->Player) return true;
  const Vec3 to_player = GC->Player->transform().position() - from;
  const float along = Vec3::dot(to_player, aim.normalized());
  if (along < -kTankReach || along > kSightRange + kTankReach) return false;
  return to_player.sqr_length() - along * along <= kTankReach * kTankReach;
}

// The same test for a bot, against every other participant of the match.
bool Enemy::participant_may_be_in_line(Vec3 from, Vec3 aim) const {
  if (!GC) return true;
  const Vec3 along_aim = aim.normalized();
  for (const auto& entry : GC->Players) {
    if (!entry || entry.get() == &game_object()) continue;
    const Vec3 to = entry->transform().position() - from;
    const float along = Vec3::dot(to, along_aim);
    if (along >= -kTankReach && along <= kBotSightRange + kTankReach &&
        to.sqr_length() - along * along <= kTankReach * kTankReach)
      return true;
  }
  return false;
}

void Enemy::Shoot() {
  if (ShootCooldown == 0) ShootCooldown = kFirstSightCooldown;
  if (!Active || ShootCooldown > kFireAtOrBelow) return;
  // A bot with rapid fire waits less between shots (it fires again at kFireAtOrBelow).
  const int bot_wait = kFireAtOrBelow + int(float(kBotCooldown - kFireAtOrBelow) * cooldown_factor(game_object()));
  ShootCooldown = Network ? bot_wait : kSinglePlayerCooldown;
  if (ShootSound) ShootSound->play();
  // A puff at the muzzle, so that a shot is seen from afar.
  if (barrel)
    if (auto* flash = barrel->get_component<engine::ParticleEffect>()) flash->play();
  if (Network) fire_bot_shell();
  else fire_single_player_shell();
}

void Enemy::fire_single_player_shell() {
  if (!BulletClone || !barrel || !Model) return;
  const engine::Transform& b = barrel->transform();
  const Vec3 at = b.position() + b.transform_direction(Vec3::left());  // one unit ahead of the barrel
  GameObject* shell = engine().scene().instantiate(BulletClone->prototype(), at, Model->transform().rotation());
  if (!shell) return;
  shell->set_name("Bullet");
  if (auto* body = shell->get_component<engine::Rigidbody>())
    body->add_force(Model->transform().transform_direction(Vec3(-kShellPush, 0, 0)));
}

// ---- destruction -----------------------------------------------------------------------

void Enemy::on_trigger_enter(GameObject& other) {
  if (!other.compare_tag("bullet") || Dying) return;
  if (Network && !isServer) return;  // only the server applies damage to a bot
  if (Network) return bot_hit(other);
  Dying = true;
  explode();
  Active = false;
  stop_driving();
  if (GC) GC->SpawnBolts(transform().position() + Vec3(0, 2, 0));
  if (rb) {
    wake_body();  // thrown by the blast
    rb->set_constraints(engine::kFreezeNone);
    rb->add_explosion_force(kBlastForce, other.transform().position() - Vec3(0.3f, 2, -0.3f), kBlastRadius);
  }
  die();
  start_routine(Die());
}

void Enemy::destroy_by_falling() {
  Dying = true;
  if (resting_) wake_body();
  // A bot's explosion shows on every machine with the update that it was destroyed.
  if (Network) return bot_fell();
  explode();
  die();
  stop_driving();
  start_routine(Die());
}

void Enemy::explode() {
  if (Sound && ExplodeSound) Sound->play_one_shot(ExplodeSound, 1.0f);
  engine::ParticleEffect* effect = PS ? PS.get() : game_object().get_component<engine::ParticleEffect>();
  if (effect) effect->play();
}

// Held for good: the tank still plans its moves while it is destroyed, and a root that
// drove on would carry the thrown body with it.
void Enemy::stop_driving() {
  if (!agent) return;
  agent->set_is_stopped(true);
  agent->set_velocity(Vec3());
}

void Enemy::die() {
  if (Network) return bot_fell();
  if (!GC) return;
  GC->EnemysKilled += 1;
  GC->points = engine::saturating_add(GC->points, 20);
  GC->UIUpdate(false);
}

engine::Routine Enemy::Die() {
  co_await engine::wait_seconds(kRemovalDelay);
  engine::destroy(&game_object());
}

}  // namespace game
