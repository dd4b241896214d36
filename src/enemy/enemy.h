// A computer-controlled tank. In a single-player level it patrols near where it stands,
// chases the player's tank within 40 units (never into the zone around the player's
// start), fires when the player is straight ahead of its barrel, and bursts into bolts
// when a shell hits it. With `Network` set the same class is a multiplayer bot.
#pragma once

#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/math/random.h"
#include "engine/math/vec.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_effect.h"
#include "enemy/bot_companions.h"
#include "level/enemy_tank.h"

namespace game {

class GameControl;

class Enemy final : public EnemyTank {
 public:
  // The tank's layout: this object carries the agent, `Sound` and `PS`; its child
  // "NewTank" (`Model`) carries the body `rb` at a yaw of 90 degrees; the model's child
  // "Barrel" carries `ShootSound`. Forward for the model and the barrel is their -X.
  engine::Handle<engine::GameObject> GameControl;  // "_Game Setup" when left empty
  engine::Handle<game::GameControl> GC;
  engine::Handle<engine::GameObject> barrel;
  engine::Handle<engine::GameObject> Model;
  engine::Handle<engine::AudioSource> ShootSound;  // on the barrel: firing
  engine::Handle<engine::AudioSource> Sound;       // on the tank: the explosion
  engine::TemplateRef BulletClone;
  engine::AudioClipRef ExplodeSound;
  engine::AudioClipRef PopSound;
  int ShootCooldown = 0;  // physics steps until a shot may be fired
  int i = 0;              // milliseconds until the single-player tank plans its next move
  engine::Handle<engine::NavMeshAgent> agent;
  engine::Handle<engine::Rigidbody> rb;
  bool Dying = false;
  // `Active` (the tank may fire) comes from EnemyTank, which the level controller switches.
  bool Network = false;  // a multiplayer bot
  // ---- the bot's state (multiplayer) ------------------------------------------------
  engine::Handle<engine::GameObject> PlayerName;  // child "NameTag"
  engine::Handle<engine::GameObject> HealthBar;   // child "HealthBar"
  engine::Handle<BotShotSpawner> MS;
  engine::Handle<BotReplica> EM;
  engine::Handle<engine::ParticleEffect> PS;  // the explosion
  bool GotName = false;
  int Health = 100;
  bool isServer = false;  // this machine runs the tank's decisions (always in single-player)
  bool got = false;
  int Hits = 0, Kills = 0, Deaths = 0, Shots = 0;
  engine::Random R = engine::Random::from_clock();
  float delay = 0;
  engine::Vec3 target;
  engine::Vec3 wayPoint;  // the single-player tank's chase point; a bot's backing-up point
  std::string Status = "none";
  engine::Handle<engine::GameObject> CurrentTarget;
  // Farther than this from the player's tank the body rests on the terrain instead of
  // being simulated (nothing out there can push it); it wakes within 80 % of it, when
  // hit, and when it dies. 0 simulates it always.
  float rest_beyond = 20;

  void on_start() override;
  void on_frame() override;
  void on_physics_step() override;
  void on_trigger_enter(engine::GameObject& other) override;

  void Activate();
  void Disable();
  void Vun();
  std::string Test() const;
  void Shoot();
  // Far from the player's tank, the body lies on the terrain unsimulated (enemy_rest.cpp).
  bool is_resting() const { return resting_; }
  void die();
  engine::Routine Die();
  // ---- the bot (multiplayer) ---------------------------------------------------------
  // Shows a bot update on this machine: a new name ("none" keeps it), the health, and
  // for a hit (mode 1) or a destruction (mode 2) the explosion.
  void RecieveCommand(int mode, int health, std::string name);
  // Puts a destroyed bot back in play at a spawn point (a delayed call by name).
  void GoBack();

  static void describe(engine::ClassBuilder<Enemy>& c);

 private:
  // ---- start-up --------------------------------------------------------------------
  void bind_parts();
  void hear_contacts_of_body();
  // ---- single-player movement (enemy_patrol.cpp) -------------------------------------
  void plan_single_player_move();
  void chase(engine::Vec3 player, engine::Vec3 spawn, bool has_spawn);
  void patrol(engine::Vec3 spawn, bool has_spawn);
  void drive_to(engine::Vec3 destination);
  // ---- fighting (enemy_combat.cpp) -------------------------------------------------
  void check_hazards();
  bool keep_body_upright(engine::Vec3 body_euler);
  void check_line_of_fire();
  bool player_may_be_in_line(engine::Vec3 from, engine::Vec3 aim) const;
  bool participant_may_be_in_line(engine::Vec3 from, engine::Vec3 aim) const;
  void fire_single_player_shell();
  void destroy_by_falling();
  void explode();
  void stop_driving();
  // ---- the bot's start-up, display and decisions (enemy_bot.cpp) ---------------------
  void start_bot();
  bool learn_role();
  void show_bot();
  void show_name(const std::string& bot_name);
  void decide();
  void turn_towards(engine::Vec3 point, float factor);
  void back_up();
  void run_away();
  void aim_or_close_in();
  void go_to_nearest();
  void go_to_random(float nearest);
  engine::GameObject* sort_players_nearest_other();
  void halt();
  void send_console_line(const std::string& text);
  // ---- the bot's fighting (enemy_bot_combat.cpp) -------------------------------------
  void fire_bot_shell();
  void bot_hit(engine::GameObject& shell);
  void bot_fell();
  // ---- resting far from the player (enemy_rest.cpp) ----------------------------------
  void find_ground();
  void rest_or_wake();
  bool player_within(float distance) const;
  bool lay_on_ground();
  void wake_body();

  static constexpr float kBodyYaw = 90;  // the body's yaw under the tank's root
  bool logged_no_player_ = false;
  engine::Handle<engine::HeightFieldCollider> ground_;  // the terrain a resting body lies on
  engine::Handle<engine::BoxCollider> hull_;            // the body's box, whose bottom lies on it
  bool resting_ = false;
};

}  // namespace game
