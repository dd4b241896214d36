// A bolt pickup: bursts out of a destroyed enemy, is pulled toward the player's tank
// when it comes within 15 units and is collected within 3.5.
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/physics/rigidbody.h"

namespace game {

class Player;

class BoltScript final : public engine::Behaviour {
 public:
  bool Multiplayer = false;
  engine::Handle<engine::GameObject> Player;
  engine::AudioClipRef Bolt1, Bolt2, Bolt3, Bolt4, Bolt5;
  engine::Handle<engine::Rigidbody> rb;
  engine::Handle<game::Player> PlayerScript;

  void on_start() override;
  void on_physics_step() override;

  static void describe(engine::ClassBuilder<BoltScript>& c);
};

}  // namespace game
