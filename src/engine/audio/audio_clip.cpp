#include "engine/audio/audio_clip.h"

#include <SDL.h>

#include <cstring>
#include <map>
#include <mutex>

#include "engine/audio/synth.h"

namespace engine {

AudioClip::AudioClip(std::string name, std::vector<float> samples, bool placeholder)
    : name_(std::move(name)), samples_(std::move(samples)), placeholder_(placeholder) {}

const std::vector<std::string>& AudioClip::synthesized_names() {
  static const std::vector<std::string> names = {"sound:shot",  "sound:explosion", "sound:impact", "sound:cog_pop",
                                                 "sound:bolt1", "sound:bolt2",     "sound:bolt3",  "sound:bolt4",
                                                 "sound:bolt5", "sound:menu_tune"};
  return names;
}

std::shared_ptr<const AudioClip> AudioClip::synthesized(std::string_view name) {
  // Made once per process: every engine (and every test) shares the same samples.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> made;
  std::lock_guard lock(mutex);
  if (auto it = made.find(name); it != made.end()) return it->second;
  if (name.rfind("sound:", 0) != 0) return nullptr;
  auto samples = synth::make(name.substr(6));
  if (samples.empty()) return nullptr;
  auto clip = std::make_shared<const AudioClip>(std::string(name), std::move(samples));
  made.emplace(std::string(name), clip);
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
  std::vector<Uint8> work(std::size_t(length) * std::size_t(std::max(cvt.len_mult, 1)));
  std::copy(data, data + length, work.begin());
  SDL_FreeWAV(data);
  cvt.buf = work.data();
  cvt.len = int(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    error = "cannot convert the sound " + path + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  const std::size_t bytes = cvt.needed ? std::size_t(cvt.len_cvt) : std::size_t(length);
  std::vector<float> samples(bytes / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  return std::make_shared<AudioClip>(path, std::move(samples));
}

}  // namespace engine
