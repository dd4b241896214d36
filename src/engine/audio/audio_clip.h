// Sound clips: mono samples at 44.1 kHz, either synthesized at start-up from the game's
// own recipes ("sound:shot", "sound:explosion", "sound:impact", "sound:cog_pop",
// "sound:bolt1" .. "sound:bolt5", "sound:menu_tune") or read from WAV files under the
// asset folder. A clip that cannot be read becomes a silent stand-in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"

namespace engine {

class AudioClip final : public Asset {
 public:
  static constexpr const char* kKind = "AudioClip";
  static constexpr int kSampleRate = 44100;

  AudioClip(std::string name, std::vector<float> samples, bool placeholder = false);
  const char* kind() const override { return kKind; }

  const std::string& name() const { return name_; }
  const std::vector<float>& samples() const { return samples_; }
  double length() const { return double(samples_.size()) / kSampleRate; }
  // A silent stand-in for a clip that could not be made or read.
  bool is_placeholder() const { return placeholder_; }

  // The synthesized clip of that name ("sound:shot"), shared for the process; null for
  // a name that is not one of the recipes.
  static std::shared_ptr<const AudioClip> synthesized(std::string_view name);
  static const std::vector<std::string>& synthesized_names();
  // Reads a WAV file (any format SDL reads) as mono 44.1 kHz; null with `error` set.
  static std::shared_ptr<AudioClip> from_wav(const std::string& path, std::string& error);
  static std::shared_ptr<AudioClip> silent(std::string name);

 private:
  std::string name_;
  std::vector<float> samples_;
  bool placeholder_;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine
