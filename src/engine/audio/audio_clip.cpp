#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>

#include "engine/audio/synth.h"

namespace engine {

// Members are set in the order they are declared, so sample_count_ reads the size after samples_
// has taken over the vector.
AudioClip::AudioClip(std::string name, std::vector<float> samples, bool placeholder)
    : name_(std::move(name)),
      samples_(std::move(samples)),
      sample_count_(samples_.size()),
      is_made_(true),
      placeholder_(placeholder) {}

AudioClip::AudioClip(std::string name, std::size_t sample_count, Maker make)
    : name_(std::move(name)), sample_count_(sample_count), make_(make) {}

const std::vector<float>& AudioClip::samples() const {
  // Without a maker the samples came with the constructor; otherwise concurrent first callers wait
  // here until one of them has made them.
  if (make_)
    std::call_once(made_, [this] {
      samples_ = make_();
      // The length was promised before the samples existed: keep it.
      samples_.resize(sample_count_, 0.0f);
      // Pairs with the acquire load in is_made(): a thread that reads true also sees the finished
      // samples.
      is_made_.store(true, std::memory_order_release);
    });
  return samples_;
}

bool AudioClip::is_made() const { return is_made_.load(std::memory_order_acquire); }

const std::vector<std::string>& AudioClip::synthesized_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const synth::Recipe& r : synth::recipes()) all.push_back("sound:" + std::string(r.name));
    return all;
  }();
  return names;
}

std::shared_ptr<const AudioClip> AudioClip::synthesized(std::string_view name) {
  // One clip per recipe and process: every engine (and every test) shares the samples,
  // made once, by whoever needs them first.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips;
  std::lock_guard lock(mutex);
  if (auto it = clips.find(name); it != clips.end()) return it->second;
  if (name.rfind("sound:", 0) != 0) return nullptr;
  const synth::Recipe* recipe = synth::find(name.substr(6));
  if (!recipe) return nullptr;
  auto clip = std::make_shared<const AudioClip>(std::string(name), recipe->samples, recipe->make);
  clips.emplace(std::string(name), clip);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::silent(std::string name) {
  return std::make_shared<AudioClip>(std::move(name), std::vector<float>{}, true);
}

std::shared_ptr<AudioClip> AudioClip::from_wav(const std::string& path, std::string& error) {
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &data, &length)) {
    error = "cannot read the sound " + path + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // Whatever the file holds, the mixer wants mono floats at its own rate.
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, kSampleRate) < 0) {
    error = "cannot convert the sound " + path + " (" + SDL_GetError() + ")";
    SDL_FreeWAV(data);
    return nullptr;
  }
  // SDL converts in place, so the buffer must hold the largest intermediate size: the input length
  // times len_mult.
  std::vector<Uint8> work(std::size_t(length) * std::size_t(std::max(cvt.len_mult, 1)));
  std::copy(data, data + length, work.begin());
  SDL_FreeWAV(data);
  cvt.buf = work.data();
  cvt.len = int(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    error = "cannot convert the sound " + path + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // len_cvt is the size after conversion; without one the bytes are already floats, so 4000 bytes
  // give 1000 samples.
  const std::size_t bytes = cvt.needed ? std::size_t(cvt.len_cvt) : std::size_t(length);
  std::vector<float> samples(bytes / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  return std::make_shared<AudioClip>(path, std::move(samples));
}

}  // namespace engine
