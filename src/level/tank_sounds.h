// Sounds that follow the play: a tank's engine and tracks, whose pitch and loudness
// rise with the tank's speed, and the level's music, which plays while the player has
// music switched on in the menu.
#pragma once

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace game {

// On the object whose AudioSource loops "sound:engine"; the speed is taken from how far
// the object moves, so it works alike for simulated tanks, tanks at rest and tanks a
// navigation agent drives. Silent while game time stands still (the pause menu) and
// while its object is hidden (a destroyed tank).
class EngineSound final : public engine::Behaviour {
 public:
  float idle_pitch = 0.75f;
  float top_pitch = 1.45f;
  float idle_volume = 0.25f;
  float top_volume = 0.6f;
  float top_speed = 12;  // metres per second heard as full throttle

  void on_start() override;
  void on_enable() override;
  void on_frame() override;

  // 0 standing, 1 at top speed or faster (smoothed).
  float throttle() const { return throttle_; }

  static void describe(engine::ClassBuilder<EngineSound>& c);

 private:
  engine::Handle<engine::AudioSource> source_;
  engine::Vec3 last_position_;
  float throttle_ = 0;
};

// On an object with a looping AudioSource holding the level's tune: plays it when the
// level starts if the "Music" preference is on; `Stop` ends it (the finish and game
// over play their own jingles).
class LevelMusic final : public engine::Behaviour {
 public:
  void on_start() override;
  void Stop();

  static void describe(engine::ClassBuilder<LevelMusic>& c);
};

}  // namespace game
