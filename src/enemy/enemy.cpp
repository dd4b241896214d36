/*
 * Starts a tank, sends each frame down the single-player or the bot path, and registers its
 * members with the engine by name. Network makes the choice in both places: a single-player tank
 * takes its shell from the level controller and plans its own move, while a bot is shown on every
 * machine but decides only where isServer is set. Start-up logs a missing part and carries on, so
 * the handles bound there may be null later.
 */
#include "enemy/enemy.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "enemy/enemy_body.h"
#include "level/game_control.h"
#include "level/self_check.h"

namespace game {

using engine::GameObject;

// ---- start-up ------------------------------------------------------------------------

void Enemy::bind_parts() {
  // The lookups form a chain: without the model there is no barrel, and without the barrel no
  // ShootSound. That is why only the first gap of the chain is logged, while the agent is checked
  // on its own.
  GameObject* model = game_object().find_child("NewTank");
  Model = model;
  barrel = model ? model->find_child("Barrel") : nullptr;
  Sound = game_object().get_component<engine::AudioSource>();
  ShootSound = barrel ? barrel->get_component<engine::AudioSource>() : nullptr;
  agent = game_object().get_component<engine::NavMeshAgent>();
  // A tank that lacks a part still runs what it can: no model, no firing; no agent, no driving.
  if (!model) engine::log_error("Enemy on " + name() + " has no child \"NewTank\"; it cannot aim or fire");
  else if (!barrel) engine::log_error("Enemy on " + name() + " has no child \"NewTank/Barrel\"; it cannot aim or fire");
  if (!agent) engine::log_error("Enemy on " + name() + " has no NavMeshAgent; it cannot drive");
}

// The body's trigger volume reports to the body's object; when that is the model rather
// than this object, the model passes shell contacts on.
void Enemy::hear_contacts_of_body() {
  // Nothing to pass on when there is no body, or when the body sits on this object and its
  // contacts arrive here directly.
  if (!rb || &rb->game_object() == &game_object()) return;
  GameObject& body_object = rb->game_object();
  // An existing relay is reused, so the model does not end up with two that report the same shell.
  EnemyBody* relay = body_object.get_component<EnemyBody>();
  if (!relay) relay = body_object.add_component<EnemyBody>();
  if (relay) relay->tank = this;
}

void Enemy::on_start() {
  bind_parts();
  // Only for single-player: a bot's Active is left as it was set.
  if (!Network) Active = false;  // the level controller lets enemies fire when play starts
  if (!GameControl) GameControl = engine().scene().find("_Game Setup");
  if (Network) {
    start_bot();
  } else {
    // The class name is qualified because the member GameControl hides it inside Enemy.
    GC = GameControl ? GameControl->get_component<game::GameControl>() : nullptr;
    if (!GC) engine::log_error("Enemy on " + name() + " finds no level controller on \"_Game Setup\"");
    isServer = true;
    // Replaces any shell set on the tank itself; without a controller the tank keeps its own.
    if (GC) BulletClone = GC->BulletClone;
  }
  if (rb) {
    rb->set_max_angular_velocity(5000);
  } else {
    engine::log_error("no rigidbody");
  }
  // Comes after bind_parts but relies only on rb, which is not looked up here and must be set
  // beforehand; a null rb is tolerated.
  hear_contacts_of_body();
  find_ground();
}

// ---- every frame ---------------------------------------------------------------------

void Enemy::on_frame() {
  if (!Network) return plan_single_player_move();
  // Runs before the role is known, so a bot is displayed even on machines that never decide for
  // it.
  show_bot();
  // learn_role is called only while got is false, and a frame in which it fails ends here, so
  // decide never runs on an unsettled role.
  if (!got && !learn_role()) return;
  if (isServer) decide();
}

// ---- switches --------------------------------------------------------------------------

void Enemy::Activate() { Active = true; }
void Enemy::Disable() { Active = false; }
void Enemy::Vun() { Dying = false; }

// Covers the parts listed here only. A missing agent is not among them; bind_parts logs that one.
std::string Enemy::Test() const {
  return first_missing({{bool(GameControl), "GameControl is null"},
                        {bool(barrel), "barrel is null"},
                        {bool(Model), "Model is null"},
                        {bool(ShootSound), "Audiosource ShootSound is null"},
                        {bool(Sound), "Audiosource Sound is null"},
                        {bool(ExplodeSound), "Audio Clip ExplodeSound is null"},
                        {bool(PopSound), "Audio Clip PopSound is null"},
                        {bool(rb), "Rigidbody rb is null"}});
}

// The strings are the names by which the engine finds these members, and GoBack is called that way
// after a delay, so renaming one means changing its callers too. Names differ by case: "die" is a
// plain operation, "Die" a routine. R and the private resting state are not registered.
void Enemy::describe(engine::ClassBuilder<Enemy>& c) {
  c.field("GameControl", &Enemy::GameControl)
      .field("GC", &Enemy::GC)
      .field("barrel", &Enemy::barrel)
      .field("Model", &Enemy::Model)
      .field("ShootSound", &Enemy::ShootSound)
      .field("Sound", &Enemy::Sound)
      .field("BulletClone", &Enemy::BulletClone)
      .field("ExplodeSound", &Enemy::ExplodeSound)
      .field("PopSound", &Enemy::PopSound)
      .field("ShootCooldown", &Enemy::ShootCooldown)
      .field("i", &Enemy::i)
      .field("agent", &Enemy::agent)
      .field("rb", &Enemy::rb)
      .field("rest_beyond", &Enemy::rest_beyond)
      .field("Dying", &Enemy::Dying)
      .field("Network", &Enemy::Network)
      .field("PlayerName", &Enemy::PlayerName)
      .field("HealthBar", &Enemy::HealthBar)
      .field("MS", &Enemy::MS)
      .field("EM", &Enemy::EM)
      .field("PS", &Enemy::PS)
      .field("GotName", &Enemy::GotName)
      .field("Health", &Enemy::Health)
      .field("isServer", &Enemy::isServer)
      .field("got", &Enemy::got)
      .field("Hits", &Enemy::Hits)
      .field("Kills", &Enemy::Kills)
      .field("Deaths", &Enemy::Deaths)
      .field("Shots", &Enemy::Shots)
      .field("delay", &Enemy::delay)
      .field("target", &Enemy::target)
      .field("wayPoint", &Enemy::wayPoint)
      .field("Status", &Enemy::Status)
      .field("CurrentTarget", &Enemy::CurrentTarget)
      .op("Activate", &Enemy::Activate)
      .op("Disable", &Enemy::Disable)
      .op("Vun", &Enemy::Vun)
      .op("Test", &Enemy::Test)
      .op("Shoot", &Enemy::Shoot)
      .op("die", &Enemy::die)
      .op("RecieveCommand", &Enemy::RecieveCommand)
      .op("GoBack", &Enemy::GoBack)
      .routine("Die", &Enemy::Die);
}

}  // namespace game
