// Sound clips: mono samples at 44.1 kHz, either synthesized from the game's own recipes
// ("sound:shot", "sound:explosion", "sound:impact", "sound:cog_pop", "sound:bolt1" ..
// "sound:bolt5", "sound:click", "sound:engine", "sound:menu_tune", "sound:level_music",
// "sound:finish", "sound:game_over") or read from WAV files under the asset folder. A
// synthesized clip knows its length at once and makes its samples the first time they
// are asked for, so that a process that never plays a sound (headless) never pays for
// them. A clip that cannot be read becomes a silent stand-in.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/asset.h"

namespace engine {

class AudioClip final : public Asset {
 public:
  static constexpr const char* kKind = "AudioClip";
  static constexpr int kSampleRate = 44100;

  using Maker = std::vector<float> (*)();

  AudioClip(std::string name, std::vector<float> samples, bool placeholder = false);
  // A clip of `sample_count` samples that `make` produces when they are first needed.
  AudioClip(std::string name, std::size_t sample_count, Maker make);
  const char* kind() const override { return kKind; }

  const std::string& name() const { return name_; }
  // The samples; a synthesized clip makes them here on first use (safe from any thread).
  const std::vector<float>& samples() const;
  // Whether the samples exist yet.
  bool is_made() const;
  double length() const { return double(sample_count_) / kSampleRate; }
  // A silent stand-in for a clip that could not be made or read.
  bool is_placeholder() const { return placeholder_; }

  // The synthesized clip of that name ("sound:shot"), shared for the process; null for
  // a name that is not one of the recipes.
  static std::shared_ptr<const AudioClip> synthesized(std::string_view name);
  static const std::vector<std::string>& synthesized_names();
  static std::shared_ptr<AudioClip> silent(std::string name);

 private:
  std::string name_;
  mutable std::vector<float> samples_;
  std::size_t sample_count_;
  Maker make_ = nullptr;
  mutable std::once_flag made_;
  mutable std::atomic<bool> is_made_{false};
  bool placeholder_ = false;
};
using AudioClipRef = std::shared_ptr<const AudioClip>;

}  // namespace engine
