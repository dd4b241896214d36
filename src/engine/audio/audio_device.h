// What the sound system plays through when it has a device, and how it reads sound files: the
// back end (SDL, library engine_audio_sdl) implements it. Without one the system runs the null
// device, and a program that links none (the dedicated server) names no sound library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;
class Mixer;

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Calls made into the device so far.
  virtual std::uint64_t calls() const = 0;
};

struct AudioBackend {
  // Opens the default output, pulling from `mixer` on the device's own thread; null with
  // `error` set when there is none.
  std::unique_ptr<AudioDevice> (*open)(Mixer& mixer, std::string& error) = nullptr;
  // Reads a WAV file as mono at the mixer's rate; null with `error` set.
  std::shared_ptr<AudioClip> (*read_wav)(const std::string& path, std::string& error) = nullptr;
};

}  // namespace engine
