// The sound system: a sound device (its back end, AudioOptions::backend) with its mixer, or
// the null device headless or without a back end.
// Both keep the same logical state: which voices play, from which source, and when a
// clip that does not loop will end (on the engine's unscaled clock), so that tests and
// the dedicated server see what a player would hear.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/core/object.h"
#include "engine/core/system.h"

namespace engine {

class Engine;
class Assets;
class AudioSource;
class AudioListener;
class Mixer;
class AudioDevice;
struct AudioBackend;

struct AudioOptions {
  // With a sound device, make the synthesized clips on a background thread as soon as
  // the system starts, so that the first shot does not wait for its samples. Without a
  // device nothing is ever made: the null device only needs the clips' lengths.
  bool warm_up = true;
  // The device and file reader (engine::sdl_audio()); without one the system runs the null
  // device and WAV clips play silence.
  const AudioBackend* backend = nullptr;
};

class AudioSystem final : public System {
 public:
  struct Voice {
    std::uint32_t id = 0;
    Handle<AudioSource> source;
    AudioClipRef clip;
    float volume_scale = 1;
    bool loop = false;
    bool one_shot = false;
    double started = 0;
    double ends = 0;  // unscaled time; infinity for loops
  };

  AudioSystem(Engine& engine, AudioOptions options = {});
  ~AudioSystem() override;
  AudioSystem(const AudioSystem&) = delete;
  AudioSystem& operator=(const AudioSystem&) = delete;

  const char* name() const override { return "audio"; }
  bool has_device() const;
  // Calls made into the sound device so far; 0 on the null device.
  std::uint64_t device_calls() const;
  // Gains and pitches sent to the mixer for playing voices so far; 0 on the null device.
  std::uint64_t mixer_updates() const { return mixer_updates_; }

  // ---- used by AudioSource ----------------------------------------------------------
  std::uint32_t start(AudioSource& source, AudioClipRef clip, float volume_scale, bool loop, bool one_shot);
  void stop(std::uint32_t voice);
  void stop_source(const AudioSource& source);
  bool playing(std::uint32_t voice) const;
  int one_shots_playing(const AudioSource& source) const;
  void source_changed(const AudioSource& source);
  void listener_joined(AudioListener* listener);
  void listener_left(AudioListener* listener);

  // The voices that play now (ended ones are dropped at the end of each frame), those of
  // one source together, in the order they started.
  const std::vector<Voice>& voices() const { return voices_; }
  // How loud a voice reaches the listener, before the pan and the listener's own volume: its
  // source's volume and the voice's scale, and for a spatial source the fall with distance.
  float heard_gain(const Voice& v) const;

  void end_frame() override;
  void scene_unloading(Scene& scene) override;

 private:
  double now() const;
  void update_gains(const Voice& v);
  // The voices of one source: a source may change pitch and volume every frame, and
  // finding its voices must not walk every voice that plays.
  std::span<const Voice> voices_of(const AudioSource& source) const;

  Engine& engine_;
  std::unique_ptr<Mixer> mixer_;
  std::atomic<bool> stop_warm_up_{false};
  std::thread warm_up_;
  std::unique_ptr<AudioDevice> device_;
  std::vector<Voice> voices_;
  std::vector<AudioListener*> listeners_;
  std::uint32_t next_id_ = 1;
  float applied_master_ = -1;
  std::uint64_t mixer_updates_ = 0;
};

void register_audio_classes();
// The asset kind "AudioClip" on one engine's cache ("sound:NAME", or a WAV file read by the
// back end's reader); the audio system does this itself.
void register_audio_assets(Assets& assets, const AudioBackend* backend = nullptr);

}  // namespace engine
