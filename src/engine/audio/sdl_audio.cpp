/*
 * Connects the engine's mixer to SDL: one part opens the default output and lets SDL's audio
 * thread pull frames from the mixer, the other loads WAV files into clips. sdl_audio() hands both
 * to the audio system as a pair of functions.
 */
#include "engine/audio/sdl_audio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/mixer.h"

namespace engine {

namespace {

// The SDL audio device: opens the default output and pulls from the mixer.
class SdlAudioDevice final : public AudioDevice {
 public:
  // The mixer's address is given to the callback, so the mixer must outlive the device. On failure
  // the early return destroys the half-built device, whose destructor undoes only the steps that
  // id_ and initialised_ record.
  static std::unique_ptr<AudioDevice> open(Mixer& mixer, std::string& error) {
    auto device = std::unique_ptr<SdlAudioDevice>(new SdlAudioDevice());
    ++device->calls_;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error = SDL_GetError();
      return nullptr;
    }
    device->initialised_ = true;
    SDL_AudioSpec want{}, have{};
    want.freq = AudioClip::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;  // about 23 ms: short enough for shots to feel immediate
    // A stereo float frame is 8 bytes, so a request for 8192 bytes asks mix() for 1024 frames.
    want.callback = [](void* user, Uint8* stream, int bytes) {
      static_cast<Mixer*>(user)->mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    };
    want.userdata = &mixer;
    ++device->calls_;
    // The final 0 allows no changes to the format: SDL converts for the hardware if needed, and
    // the callback always sees stereo floats.
    device->id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device->id_) {
      error = SDL_GetError();
      return nullptr;
    }
    ++device->calls_;
    // SDL opens devices paused; 0 starts the callbacks.
    SDL_PauseAudioDevice(device->id_, 0);
    return device;
  }
  ~SdlAudioDevice() override {
    // Closing the device first ends the callbacks into the mixer. SDL_Quit runs only when no other
    // subsystem, such as video, is still in use.
    if (id_) SDL_CloseAudioDevice(id_);
    if (initialised_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (initialised_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
  std::uint64_t calls() const override { return calls_; }

 private:
  SdlAudioDevice() = default;
  SDL_AudioDeviceID id_ = 0;
  bool initialised_ = false;
  std::uint64_t calls_ = 0;
};

std::shared_ptr<AudioClip> read_wav(const std::string& path, std::string& error) {
  SDL_AudioSpec spec;
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(path.c_str(), &spec, &data, &length)) {
    error = "cannot read the sound " + path + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // Whatever the file holds, the mixer wants mono floats at its own rate.
  SDL_AudioCVT cvt;
  if (SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_F32SYS, 1, AudioClip::kSampleRate) < 0) {
    error = "cannot convert the sound " + path + " (" + SDL_GetError() + ")";
    SDL_FreeWAV(data);
    return nullptr;
  }
  // SDL converts in place, so the buffer must hold the largest intermediate size: 16-bit samples
  // turned into floats need at least twice the bytes.
  std::vector<Uint8> work(std::size_t(length) * std::size_t(std::max(cvt.len_mult, 1)));
  std::copy(data, data + length, work.begin());
  SDL_FreeWAV(data);
  cvt.buf = work.data();
  cvt.len = int(length);
  if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) {
    error = "cannot convert the sound " + path + " (" + SDL_GetError() + ")";
    return nullptr;
  }
  // len_cvt is the size after conversion; without one, the loaded length already counts mono
  // floats.
  const std::size_t bytes = cvt.needed ? std::size_t(cvt.len_cvt) : std::size_t(length);
  std::vector<float> samples(bytes / sizeof(float));
  std::memcpy(samples.data(), work.data(), samples.size() * sizeof(float));
  return std::make_shared<AudioClip>(path, std::move(samples));
}

}  // namespace

const AudioBackend& sdl_audio() {
  static const AudioBackend backend{SdlAudioDevice::open, read_wav};
  return backend;
}

}  // namespace engine
