// Sound on scene objects: AudioSource plays its clip (looping or not), plays other
// clips once over it at a volume, stops, and has a volume; AudioListener carries the
// process-wide listener volume (0..1) and, as a component, the place sounds are heard
// from for sources marked spatial.
#pragma once

#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class AudioSource final : public Component {
 public:
  static void describe(ClassBuilder<AudioSource>& c);

  AudioClipRef clip;
  bool loop = false;
  bool play_on_enable = false;
  bool spatial = false;     // quieter with distance from the listener, panned left and right
  float min_distance = 8;   // metres heard at full volume

  float volume() const { return volume_; }
  void set_volume(float volume);  // clamped to 0..1; playing sounds follow at once
  // Playback speed (and so pitch): 1 plays the clip as made; playing sounds follow at
  // once. Clamped to 0.05..4. A clip that does not loop ends when it has played through
  // at the pitch it started with.
  float pitch() const { return pitch_; }
  void set_pitch(float pitch);

  // Plays the clip from its start (a clip already playing starts over).
  void play();
  // Plays `one_clip` once at volume() * volume_scale, over whatever else plays.
  void play_one_shot(AudioClipRef one_clip, float volume_scale);
  void play_one_shot(AudioClipRef one_clip) { play_one_shot(std::move(one_clip), 1.0f); }
  // Stops the clip and the one-shots of this source.
  void stop();
  // The clip (not the one-shots) is playing.
  bool is_playing() const;
  int one_shots_playing() const;

  void on_enable() override;
  void on_disable() override;

 private:
  float volume_ = 1;
  float pitch_ = 1;
  std::uint32_t voice_ = 0;
};

class AudioListener final : public Component {
 public:
  static void describe(ClassBuilder<AudioListener>& c);
  // Scales every sound of the engine; 0..1 (survives scene changes).
  static float volume(Engine& engine);
  static void set_volume(Engine& engine, float volume);

  void on_enable() override;
  void on_disable() override;
};

}  // namespace engine
