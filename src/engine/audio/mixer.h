// The software mixer: voices (a clip, left and right gains, pitch, loop) summed into
// interleaved stereo floats. The audio device's thread calls mix(); the game thread
// starts, changes and stops voices. Internal to the audio module; tests drive it
// directly to hear what a device would play.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/audio/audio_clip.h"

namespace engine {

struct VoiceParams {
  float gain_left = 1, gain_right = 1;
  float pitch = 1;
  bool loop = false;
};

class Mixer {
 public:
  void start(std::uint32_t id, AudioClipRef clip, VoiceParams params);
  void set_params(std::uint32_t id, VoiceParams params);
  void stop(std::uint32_t id);
  void stop_all();
  void set_master(float gain);
  // Fills `frames` stereo frames (2 * frames floats); ended voices are dropped.
  void mix(float* out, int frames);
  int active_voices() const;

 private:
  struct Voice {
    std::uint32_t id;
    AudioClipRef clip;
    VoiceParams params;
    double position = 0;  // in samples of the clip
  };
  mutable std::mutex mutex_;
  std::vector<Voice> voices_;
  float master_ = 1;
};

}  // namespace engine
