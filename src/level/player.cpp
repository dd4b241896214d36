/*
 * Runs a player's tank from set-up to respawn, in single-player levels and in matches. Set-up
 * resolves the level controller first, because the joystick and the shell templates are taken from
 * it, then binds the model's parts and the rigid body and records the start pose. Each physics
 * step counts the cooldown down, tests for a fall or tip-over, and then passes input on to
 * driving, turning and firing. Active, Dying and ishit are the shared state: they gate input, stop
 * a second death and stop a second hit. In a match, only the server's copy judges shell hits, and
 * the companion component decides whether one destroys the tank.
 */
#include "level/player.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/field_traits.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/particle_effect.h"
#include "engine/math/random.h"
#include "engine/math/rounding.h"
#include "level/enemy_tank.h"
#include "level/game_control.h"
#include "level/match_seam.h"
#include "level/self_check.h"
#include "level/shot_credit.h"
#include "level/spawn_rotation.h"
#include "level/tank_boosts.h"
#include "level/tank_parts.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

// GC must be resolved before this runs. A missing model leaves barrel and ShootSound null, and
// Shoot then does nothing; a missing stick leaves MovementJoystick as it was.
void Player::bind_parts() {
  GameObject* model = game_object().find_child("NewTank");
  Model = model;
  if (GC && GC->CN) {
    if (GameObject* stick = GC->CN->find_child("CNJoystick")) MovementJoystick = stick->get_component<engine::Joystick>();
  }
  if (GC) {
    BulletClone = GC->BulletClone;
    MBulletClone = GC->MBulletClone;
  }
  barrel = model ? model->find_child("Barrel") : nullptr;
  Sound = game_object().get_component<engine::AudioSource>();
  ShootSound = barrel ? barrel->get_component<engine::AudioSource>() : nullptr;
}

// Leaves the tank inactive until Activate or Respawn. A match tank without its companion returns
// before any part or body is bound.
void Player::on_start() {
  Active = false;
  if (!GameControl) GameControl = engine().scene().find("_Game Setup");
  GC = GameControl ? GameControl->get_component<game::GameControl>() : nullptr;
  Multiplayer = GC && GC->M;
  if (Multiplayer) {
    // The single-player tank of a multiplayer map takes itself out; a networked tank keeps
    // its companion, which finishes its set-up.
    PM = game_object().get_component(kNetworkedPlayerClass);
    if (!PM) {
      game_object().set_active(false);
      return;
    }
  }
  bind_parts();
  // Zero means no speed was set, so the tank turns 3 degrees per physics step at full deflection.
  if (rotatespeed == 0) rotatespeed = 3;
  bind_body();
}

// The start pose is recorded even without a body, since Respawn falls back on it. The body is put
// to sleep here and woken by Activate.
void Player::bind_body() {
  rb = game_object().get_component<engine::Rigidbody>();
  if (rb) {
    rb->set_max_angular_velocity(50);
    rb->sleep();
  } else {
    engine::log_error("Player has no rigidbody");
  }
  SPlayerPos = transform().position();
  SPlayerRot = transform().rotation();
}

// Resolves the controller itself, so it does not depend on on_start having run first.
void Player::MultiplayerSetup() {
  if (!GameControl) GameControl = engine().scene().find("_Game Setup");
  GC = GameControl ? GameControl->get_component<game::GameControl>() : nullptr;
  Multiplayer = GC && GC->M;
  bind_parts();
  PM = game_object().get_component(kNetworkedPlayerClass);
  Dying = false;
  bind_body();
}

bool Player::is_local_networked_player() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_local_player();
}

bool Player::is_server_copy() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_server();
}

// Makes one attempt only: the latch is set before the ownership test, so the network identity must
// know its owner by the tank's first frame.
void Player::on_frame() {
  if (HasStarted) return;
  HasStarted = true;
  // Every peer holds every player's tank; the match's controller takes the one it steers.
  if (Multiplayer && GC && is_local_networked_player()) {
    const engine::Value self[] = {engine::Value(&game_object())};
    GC->call_match("SetLocalPlayer", self);
  }
}

// Plays sound and particles only; callers set the Dying and Active flags themselves.
void Player::explode() {
  if (Sound && ExplodeSound) Sound->play_one_shot(ExplodeSound, 1.0f);
  if (auto* fx = game_object().get_component<engine::ParticleEffect>()) fx->play();
}

void Player::on_physics_step() {
  // Counts down ahead of the input gate, so a cooldown also runs out while the tank is inactive.
  if (ShootCooldown > 0) --ShootCooldown;

  // Stands before the Active test so that a tank with its input off can still die by falling.
  // Angles run from 0 to 360: a pitch of 95 kills, while 310, which is 50 degrees the other way,
  // does not. Dying is set before die() so that the next step does not report the same death
  // again.
  if (!Multiplayer && !Dying) {
    const Vec3 e = transform().euler_angles();
    const bool fell = transform().position().y < -15;
    const bool tipped = e.x > 89 && e.x < 300;
    const bool rolled = e.z > 89 && e.z < 300;
    if (fell || tipped || rolled) {
      Dying = true;
      explode();
      Active = false;
      die();
    }
  }
  if (!Active || !InputEnabled) return;
  drive(float(engine().clock().frame_time()));
  turn();

  auto* input = engine().system<engine::Input>();
  if (!input) return;
  // One press gives one shot: the axis must leave 1 before the next. A press made during the
  // cooldown is used up too, because the latch drops before Shoot checks the cooldown.
  if (input->get_axis("shoot") != 1.0f) {
    SpaceReleased = true;
  } else if (SpaceReleased) {
    SpaceReleased = false;
    Shoot();
  }
}

void Player::drive(float dt) {
  if (!rb) return;
  auto* input = engine().system<engine::Input>();
  const float vertical = input ? input->get_axis("Vertical") : 0.0f;
  const float v = MovementJoystick ? MovementJoystick->get_axis("V") : 0.0f;
  const Vec3 local = transform().local_euler_angles();
  const float x = local.x, z = local.z;
  // Each direction has a hard pitch limit and a softer one that applies only when the tank also
  // leans sideways. Forward at x = 325 is refused outright; at x = 335 it is refused with z = 30
  // but allowed with z = 10. Reverse mirrors this, with limits at 30 and 20.
  const bool forward_ok = (x < 200 || x > 330) && (x > 340 || x < 160 || z > 340 || z < 20);
  const bool reverse_ok = (x > 200 || x < 30) && (x > 210 || x < 20 || z > 340 || z < 20);
  const Vec3 f = transform().forward();
  // Reverse is weaker by a factor of 1.3. A stick at 0.5 gives 0.5 + 0.5 * 0.4 = 0.7 of T, and at
  // -0.5 it gives 0.7 / 1.3, about 0.54 of T, backwards.
  const float T = float(thrust) * drive_factor(game_object());  // faster with a speed boost
  // Keyboard first; any joystick deflection gives at least 40 % of the thrust.
  if (vertical == 1.0f && forward_ok) rb->add_force(f * T * dt);
  else if (vertical == -1.0f && reverse_ok) rb->add_force(f * dt * (T / -1.3f));
  else if (v > 0 && forward_ok) rb->add_force(f * (v + (1 - v) * 0.4f) * T * dt);
  else if (v < 0 && reverse_ok) rb->add_force(f * (v + (v + 1) * -0.4f) * (T / 1.3f) * dt);
}

// Keyboard and stick add up when both are used in one step.
void Player::turn() {
  auto* input = engine().system<engine::Input>();
  const float horizontal = input ? input->get_axis("Horizontal") : 0.0f;
  if (horizontal == 1.0f) transform().rotate(Vec3(0, rotatespeed, 0));
  else if (horizontal == -1.0f) transform().rotate(Vec3(0, -rotatespeed, 0));
  // Deflections under 0.2 are a dead zone. Beyond it the turn is proportional: 0.5 at a
  // rotatespeed of 3 turns 1.5 degrees per step.
  const float h = MovementJoystick ? MovementJoystick->get_axis("H") : 0.0f;
  if (!(h > -0.2f && h < 0.2f)) transform().rotate(Vec3(0, h * rotatespeed, 0));
}

void Player::Activate() {
  Active = true;
  if (rb) rb->wake_up();
  if (GC) GC->UIUpdate(false);
}

void Player::Disable() {
  Active = false;
  if (rb) rb->sleep();
}

// Safe to call at any moment in the sense that an inactive tank, a running cooldown or a missing
// barrel makes it return without effect.
void Player::Shoot() {
  if (!Active || ShootCooldown > 0 || !barrel) return;
  const engine::Transform& b = barrel->transform();
  // The barrel's local left axis is its firing direction, which is why the shells' spawn offsets
  // below are negative in x.
  const Vec3 aim = b.transform_direction(Vec3::left());
  // Looks 2 units ahead of the barrel. Anything other than a tank there cancels the shot before
  // the cooldown starts, so the player can fire as soon as the barrel is clear.
  if (auto hit = engine::raycast(engine(), b.position(), aim, 2.0f)) {
    const std::string& tag = tank_of(*hit->game_object).tag();
    if (tag != "enemy" && tag != "Player") return;  // the barrel is against a wall
  }
  if (Multiplayer) {
    if (!shoot_networked(b)) return;
  } else {
    ShootCooldown = 10;
    // The push follows the tank's forward axis, whereas the spawn point is measured along the
    // barrel.
    const Vec3 force = transform().transform_direction(Vec3(0, 0, 1500));
    if (BulletClone) {
      const Vec3 at = b.position() + b.transform_direction(Vec3(-1.7f, 0, 0));
      GameObject* shell = engine().scene().instantiate(BulletClone->prototype(), at, transform().rotation());
      if (auto* body = shell->get_component<engine::Rigidbody>()) body->add_force(force);
    }
  }
  if (ShootSound) ShootSound->play();
  if (GameObject* muzzle = barrel->find_child("Muzzle"))
    if (auto* flash = muzzle->get_component<engine::ParticleEffect>()) flash->play();
}

// A networked tank's shell is made by the server, on every peer, through the tank's shot
// spawner (the match's MultiplayerShoot). A dedicated server's own placeholder never fires.
bool Player::shoot_networked(const engine::Transform& b) {
  // A missing or non-boolean Headless counts as false. Returning false here leaves the cooldown
  // untouched and makes Shoot skip the sound and flash.
  if (PM && is_server_copy() && is_local_networked_player() &&
      engine::get_field(*PM, "Headless").value_or(engine::Value(false)).as_bool().value_or(false))
    return false;
  // Rounded to whole physics steps: a factor of 0.5 gives 7.5, which becomes 8.
  ShootCooldown = int(std::lround(15 * cooldown_factor(game_object())));  // sooner with rapid fire
  const Vec3 force = transform().transform_direction(Vec3(0, 0, 1800));
  const Vec3 at = b.position() + b.transform_direction(Vec3(-3, 0, 0));
  if (engine::Component* spawner = game_object().get_component("MultiplayerShoot")) {
    // The arguments are matched by position: template, place, rotation, force and a final flag.
    const engine::Value args[] = {engine::FieldTraits<engine::TemplateRef>::to_value(MBulletClone), engine::Value(at),
                                  engine::Value(transform().rotation()), engine::Value(force), engine::Value(false)};
    spawner->call("Shoot", args);
  }
  return true;
}

// Rereads the mode from the controller at each contact. In a match nothing but shells is handled
// here, so cogs and the end pad count only in single-player.
void Player::on_trigger_enter(GameObject& other) {
  if (GC) Multiplayer = GC->M;
  if (Multiplayer) {
    // The server decides what a shell does to a networked tank.
    if (is_server_copy() && PM && other.compare_tag("bullet") && !Dying && !ishit) take_shell(other);
    return;
  }
  // A single hit kills here. Dying and ishit together make shells that arrive at nearly the same
  // time count as one.
  if (other.compare_tag("bullet") && !Dying && !ishit) {
    ishit = true;
    Dying = true;
    Active = false;
    explode();
    die();
    // Needs the shell's position, so the shell is destroyed only afterwards.
    if (rb) rb->add_explosion_force(4000, other.transform().position() - Vec3(0.3f, 2, -0.3f), 10000);
    engine::destroy(&other);
    invoke("CanBeHit", 0.1);
    return;
  }
  if (other.compare_tag("Cog")) {
    engine::destroy(&other);
    if (Sound && PopSound) Sound->play_one_shot(PopSound, 1.0f);
    if (GC) GC->GetCog();
    return;
  }
  if (other.compare_tag("EndPad")) {
    // Input stops at once, while the routine waits before ending the level.
    Active = false;
    start_routine(WaitToEnd());
  }
}

// A shell named "Bullet " + its shooter's name hit this tank: the shooter is credited a
// hit (and a kill when the hit destroyed the tank), the tank loses health.
void Player::take_shell(GameObject& shell) {
  // Set before anything else so that a second shell cannot be counted meanwhile; both ways out
  // schedule CanBeHit to clear it.
  ishit = true;
  if (shell_spares(shell, game_object())) {  // a team-mate's shell, or a shield
    burst_harmlessly(shell);
    invoke("CanBeHit", 0.1);
    return;
  }
  // Name and shooter are read from the shell, so both lookups come before it is destroyed.
  const std::string shooter_name = participant_name(shell.name());
  GameObject* shooter = find_shooter(shell);
  if (shooter && shooter->name() != game_object().name()) credit_hit(*shooter);
  engine::destroy(&shell);
  const engine::Value whit[] = {engine::Value(shooter_name)};
  // The companion keeps the health and answers whether this hit destroyed the tank; an answer that
  // is not a boolean counts as no.
  const bool destroyed = PM->call("Hit", whit).as_bool().value_or(false);
  if (destroyed && shooter) credit_kill(*shooter);
  // The explosion plays on every peer, this one included, from the companion's client call.
  invoke("CanBeHit", 0.1);
}

// Unlike die(), this does not report to the level controller. The random offset makes each blast,
// set off about 2 units below the tank, throw it a different way.
void Player::MultiplayerDie() {
  Active = false;
  Dying = true;
  engine::Random random = engine::Random::from_clock();
  const float r1 = random.range(-1.02f, 1.01f), r2 = random.range(-1.02f, 1.01f);
  if (rb) rb->add_explosion_force(5000, transform().position() - Vec3(r1, 2, r2), 10000);
  set_relative_force(Vec3(0, 0, 0));
}

void Player::set_relative_force(Vec3 force) {
  if (auto* cf = game_object().get_component<engine::ConstantForce>()) cf->set_relative_force(force);
}

// Removes the constant force, which Respawn puts back, and reports the death. It leaves Dying and
// Active to the caller.
void Player::die() {
  set_relative_force(Vec3(0, 0, 0));
  if (GC) GC->PlayerDied();
}

// Uses the start pose in single-player, and in a match when no spawn point is returned.
void Player::Respawn() {
  engine::Vec3 position = SPlayerPos;
  engine::Quat rotation = SPlayerRot;
  if (Multiplayer && GC) {
    engine::Random random = engine::Random::from_clock();
    if (engine::Transform* spawn = choose_free_spawn_point(*GC, random, game_object())) {
      position = spawn->position();
      rotation = spawn->rotation();
    }
  }
  // Kinematic during the move, so that forces do not act on the body while it is being placed.
  if (rb) rb->set_is_kinematic(true);
  transform().set_pose(position, rotation);
  if (rb) rb->set_is_kinematic(false);
  Dying = false;
  Active = true;
  if (GC) GC->UIUpdate(false);
  // Restores the downward pull, in the tank's own frame, that dying had set to zero.
  set_relative_force(Vec3(0, -40, 0));
}

// Ends the 0.1 second window after a hit in which further shells are ignored.
void Player::CanBeHit() { ishit = false; }

void Player::GetBolt() {
  if (!GC) return;
  GC->Bolts = engine::saturating_add(GC->Bolts, 1);
  if (GC->UI) GC->UI->NewBolts();
}

void Player::BoltSound(engine::AudioClipRef clip) {
  if (ShootSound && clip) ShootSound->play_one_shot(clip, 0.6f);
}

// Looks the model up again, so it works even before bind_parts has run.
void Player::disablemodel() {
  Model = game_object().find_child("NewTank");
  if (Model) Model->set_active(false);
}

// Lets the tank roll on for half a second, then freezes its body before the animator takes over
// the model and the level ends.
engine::Routine Player::WaitToEnd() {
  co_await engine::wait_seconds(0.5);
  if (rb) rb->set_is_kinematic(true);
  if (Model)
    if (auto* animator = Model->get_component<engine::Animator>()) animator->set_enabled(true);
  if (GC) GC->EndLevel();
}

// The controller is listed first because the joystick is found through it: without one, both may
// be missing, and the message names the cause.
std::string Player::Test() const {
  return first_missing({{bool(GC), "GameControl is null"},
                        {bool(MovementJoystick), "MovementJoystick is null"},
                        {bool(barrel), "barrel is null"},
                        {bool(Model), "Model is null"},
                        {bool(ShootSound), "Audiosource ShootSound is null"},
                        {bool(Sound), "Audiosource Sound is null"},
                        {bool(ExplodeSound), "Audio Clip ExplodeSound is null"},
                        {bool(PopSound), "Audio Clip PopSound is null"},
                        {bool(rb), "Rigidbody rb is null"}});
}

// These strings are the names used for access by name, as in invoke("CanBeHit"), so renaming one
// means changing its users as well.
void Player::describe(engine::ClassBuilder<Player>& c) {
  c.field("GameControl", &Player::GameControl)
      .field("GC", &Player::GC)
      .field("MovementJoystick", &Player::MovementJoystick)
      .field("barrel", &Player::barrel)
      .field("Model", &Player::Model)
      .field("BulletClone", &Player::BulletClone)
      .field("MBulletClone", &Player::MBulletClone)
      .field("ShootSound", &Player::ShootSound)
      .field("Sound", &Player::Sound)
      .field("ExplodeSound", &Player::ExplodeSound)
      .field("PopSound", &Player::PopSound)
      .field("ShootCooldown", &Player::ShootCooldown)
      .field("thrust", &Player::thrust)
      .field("SpaceReleased", &Player::SpaceReleased)
      .field("Dying", &Player::Dying)
      .field("rotatespeed", &Player::rotatespeed)
      .field("rb", &Player::rb)
      .field("Active", &Player::Active)
      .field("SPlayerPos", &Player::SPlayerPos)
      .field("SPlayerRot", &Player::SPlayerRot)
      .field("Multiplayer", &Player::Multiplayer)
      .field("PM", &Player::PM)
      .field("HasStarted", &Player::HasStarted)
      .field("InputEnabled", &Player::InputEnabled)
      .field("ishit", &Player::ishit)
      .op("Activate", &Player::Activate)
      .op("Disable", &Player::Disable)
      .op("Shoot", &Player::Shoot)
      .op("Respawn", &Player::Respawn)
      .op("die", &Player::die)
      .op("CanBeHit", &Player::CanBeHit)
      .op("GetBolt", &Player::GetBolt)
      .op("BoltSound", &Player::BoltSound)
      .op("GetSpawn", &Player::GetSpawn)
      .op("disablemodel", &Player::disablemodel)
      .op("MultiplayerSetup", &Player::MultiplayerSetup)
      .op("MultiplayerDie", &Player::MultiplayerDie)
      .op("Test", &Player::Test)
      .routine("WaitToEnd", &Player::WaitToEnd);
}

}  // namespace game
