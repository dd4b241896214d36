// A shell: flies under physics after one push and ends itself when it slows down,
// leaves the play area, stays inside the ground, meets another shell or a boundary.
// Tanks recognise shells by their tag and destroy the ones that hit them.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh_renderer.h"

namespace game {

class bullet final : public engine::Behaviour {
 public:
  engine::Handle<engine::Rigidbody> rb;
  engine::Handle<engine::AudioSource> bulletsound;  // impact sound
  engine::Handle<engine::AudioSource> smallex;
  int terrain = 0;  // physics steps inside ground volumes since last leaving one
  engine::Handle<engine::MeshRenderer> me;
  bool Auth = true;  // this copy decides the shell's end

  void on_create() override;
  void on_frame() override;
  void on_trigger_enter(engine::GameObject& other) override;
  void on_trigger_stay(engine::GameObject& other) override;
  void on_trigger_exit(engine::GameObject& other) override;

  engine::Routine Die();
  // Ends the shell where it is, with its puff, and no tank takes it any more: a shell that
  // does no harm (a team-mate's, or one meeting a shield).
  void burst();

  static void describe(engine::ClassBuilder<bullet>& c);

 private:
  void hide_and_die();
  void play_puff();
  bool dying_ = false;
};

}  // namespace game
