/*
 * Sums the playing voices into interleaved stereo, resampling each by its pitch and softly
 * limiting the result. One mutex guards the voice list and master gain, because control calls and
 * mix() come from different threads, so work done under it delays the sound output.
 */
#include "engine/audio/mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Mixer::start(std::uint32_t id, AudioClipRef clip, VoiceParams params) {
  // Asking for the samples before taking the lock keeps their making from stalling mix(). Refusing
  // empty clips also keeps the length nonzero for the wrap in mix().
  if (!clip || clip->samples().empty()) return;
  std::lock_guard lock(mutex_);
  voices_.push_back({id, std::move(clip), params, 0});
}

void Mixer::set_params(std::uint32_t id, VoiceParams params) {
  std::lock_guard lock(mutex_);
  for (auto& v : voices_)
    if (v.id == id) v.params = params;
}

void Mixer::stop(std::uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(voices_, [id](const Voice& v) { return v.id == id; });
}

void Mixer::stop_all() {
  std::lock_guard lock(mutex_);
  voices_.clear();
}

void Mixer::set_master(float gain) {
  std::lock_guard lock(mutex_);
  master_ = std::clamp(gain, 0.0f, 1.0f);
}

int Mixer::active_voices() const {
  std::lock_guard lock(mutex_);
  return int(voices_.size());
}

void Mixer::mix(float* out, int frames) {
  std::fill(out, out + std::size_t(frames) * 2, 0.0f);
  std::lock_guard lock(mutex_);
  for (Voice& v : voices_) {
    const auto& s = v.clip->samples();
    const double n = double(s.size());
    const double step = std::max(0.01f, v.params.pitch);
    for (int f = 0; f < frames; ++f) {
      if (v.position >= n) {
        if (!v.params.loop) break;
        // With 100 samples, position 100.5 wraps to 0.5, so the fraction carries over the seam.
        v.position = std::fmod(v.position, n);
      }
      // Linear interpolation between samples (pitch changes the step).
      const std::size_t i = std::size_t(v.position);
      const float frac = float(v.position - double(i));
      const float a = s[i];
      // Position 2.25 gives s[2] plus a quarter of the step to s[3]. After the last sample a loop
      // blends into its first, other clips into silence.
      const float b = i + 1 < s.size() ? s[i + 1] : (v.params.loop ? s[0] : 0.0f);
      const float sample = a + (b - a) * frac;
      out[2 * f] += sample * v.params.gain_left;
      out[2 * f + 1] += sample * v.params.gain_right;
      v.position += step;
    }
  }
  std::erase_if(voices_, [](const Voice& v) { return !v.params.loop && v.position >= double(v.clip->samples().size()); });
  // Many voices at once could exceed full scale: a soft limit instead of harsh clipping.
  for (int i = 0; i < frames * 2; ++i) {
    const float x = out[i] * master_;
    // Below 0.8 the signal is unchanged; 1.0 becomes 0.8 + 0.2 * tanh(1), about 0.95, and no input
    // exceeds 1.
    out[i] = std::fabs(x) < 0.8f ? x : std::copysign(0.8f + 0.2f * std::tanh((std::fabs(x) - 0.8f) / 0.2f), x);
  }
}

}  // namespace engine
