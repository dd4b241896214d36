#include "level/tank_sounds.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace game {

void EngineSound::on_start() {
  source_ = game_object().get_component<engine::AudioSource>();
  last_position_ = transform().position();
  if (auto* s = source_.get()) {
    s->set_pitch(idle_pitch);
    s->set_volume(idle_volume);
    if (!s->is_playing()) s->play();
  }
}

void EngineSound::on_enable() {
  // Shown again after a respawn: the engine starts again where the tank now stands.
  last_position_ = transform().position();
  if (auto* s = source_.get(); s && !s->is_playing()) s->play();
}

void EngineSound::on_frame() {
  engine::AudioSource* s = source_.get();
  if (!s) return;
  const engine::Vec3 p = transform().position();
  const float dt = float(engine().clock().frame_time());
  if (dt <= 0) {
    s->set_volume(0);  // paused: the engine falls silent with the world
    return;
  }
  engine::Vec3 moved = p - last_position_;
  last_position_ = p;
  moved.y = 0;
  // A respawn or a teleport is not a burst of speed.
  const float speed = moved.length() / dt;
  const float target = speed > 60 ? throttle_ : std::clamp(speed / std::max(top_speed, 0.1f), 0.0f, 1.0f);
  // The engine revs up faster than it winds down.
  const float rate = target > throttle_ ? 4.0f : 2.0f;
  throttle_ += (target - throttle_) * std::min(1.0f, rate * dt);
  s->set_pitch(idle_pitch + (top_pitch - idle_pitch) * throttle_);
  s->set_volume(idle_volume + (top_volume - idle_volume) * throttle_);
}

void EngineSound::describe(engine::ClassBuilder<EngineSound>& c) {
  c.field("idle_pitch", &EngineSound::idle_pitch)
      .field("top_pitch", &EngineSound::top_pitch)
      .field("idle_volume", &EngineSound::idle_volume)
      .field("top_volume", &EngineSound::top_volume)
      .field("top_speed", &EngineSound::top_speed)
      .op("throttle", &EngineSound::throttle);
}

void LevelMusic::on_start() {
  auto* s = game_object().get_component<engine::AudioSource>();
  if (s && engine().prefs().get_int(keys::Music) == 1) s->play();
}

void LevelMusic::Stop() {
  if (auto* s = game_object().get_component<engine::AudioSource>()) s->stop();
}

void LevelMusic::describe(engine::ClassBuilder<LevelMusic>& c) { c.op("Stop", &LevelMusic::Stop); }

}  // namespace game
