// The tank the person at this device drives: reads the steering input each physics
// step, drives by force on its rigid body and turns, fires shells with a cooldown, picks
// up cogs, finishes on the end pad, blows up when hit, when it falls off the map or
// tips over, and returns to its start pose when it respawns.
#pragma once

#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/math/quat.h"
#include "engine/math/random.h"
#include "engine/physics/rigidbody.h"
#include "engine/ui/joystick.h"

namespace game {

class GameControl;

class Player final : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> GameControl;  // "_Game Setup" when left empty
  engine::Handle<game::GameControl> GC;
  engine::Handle<engine::Joystick> MovementJoystick;
  engine::Handle<engine::GameObject> barrel;
  engine::Handle<engine::GameObject> Model;
  engine::TemplateRef BulletClone;
  engine::TemplateRef MBulletClone;
  engine::Handle<engine::AudioSource> ShootSound;  // on the barrel: firing, bolt pickups
  engine::Handle<engine::AudioSource> Sound;       // on the tank: explosion, cog pickup
  engine::AudioClipRef ExplodeSound;
  engine::AudioClipRef PopSound;
  int ShootCooldown = 0;  // physics steps until the next shot
  int thrust = 0;
  bool SpaceReleased = true;
  bool Dying = false;
  float rotatespeed = 0;  // degrees per physics step at full deflection
  engine::Handle<engine::Rigidbody> rb;
  bool Active = false;
  engine::Vec3 SPlayerPos;
  engine::Quat SPlayerRot;
  bool Multiplayer = false;
  engine::Handle<engine::Component> PM;  // the networked companion (multiplayer only)
  bool HasStarted = false;
  bool InputEnabled = true;
  bool ishit = false;

  void on_start() override;
  void on_frame() override;
  void on_physics_step() override;
  void on_trigger_enter(engine::GameObject& other) override;

  void Activate();
  void Disable();
  void Shoot();
  void Respawn();
  void die();
  void CanBeHit();
  void GetBolt();
  void BoltSound(engine::AudioClipRef clip);
  engine::Vec3 GetSpawn() const { return SPlayerPos; }
  void disablemodel();
  // ---- multiplayer ----
  // The start-up of a networked tank, called by its companion when that starts.
  void MultiplayerSetup();
  // The explosion of a networked tank, on its owner's copy.
  void MultiplayerDie();
  engine::Component* GetPM() const { return PM.get(); }
  std::string Test() const;
  engine::Routine WaitToEnd();

  static void describe(engine::ClassBuilder<Player>& c);

 private:
  void bind_parts();
  void bind_body();
  bool is_local_networked_player() const;
  bool is_server_copy() const;
  void take_shell(engine::GameObject& shell);
  bool shoot_networked(const engine::Transform& barrel);
  void explode();
  void drive(float dt);
  void turn();
  void set_relative_force(engine::Vec3 force);
};

}  // namespace game
