/*
 * Holds samples that are either handed over at construction or made by a function on the first
 * call to samples(). synthesized() finds the recipe and shares one clip per name without running
 * its function, so the clip's length is known before there are samples.
 */
#include "engine/audio/audio_clip.h"


#include <cstring>
#include <map>
#include <mutex>

#include "engine/audio/synth.h"

namespace engine {

// The count is read from the member, not from the moved-from parameter, which relies on samples_
// being declared before sample_count_.
AudioClip::AudioClip(std::string name, std::vector<float> samples, bool placeholder)
    : name_(std::move(name)),
      samples_(std::move(samples)),
      sample_count_(samples_.size()),
      is_made_(true),
      placeholder_(placeholder) {}

AudioClip::AudioClip(std::string name, std::size_t sample_count, Maker make)
    : name_(std::move(name)), sample_count_(sample_count), make_(make) {}

const std::vector<float>& AudioClip::samples() const {
  if (make_)
    std::call_once(made_, [this] {
      samples_ = make_();
      // The length was promised before the samples existed: keep it.
      samples_.resize(sample_count_, 0.0f);
      // Pairs with the acquire load in is_made(): a thread that reads true there also sees the
      // filled samples.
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
  // The six characters of "sound:" are cut off, so "sound:shot" looks up "shot"; an unknown name
  // is not cached.
  const synth::Recipe* recipe = synth::find(name.substr(6));
  if (!recipe) return nullptr;
  auto clip = std::make_shared<const AudioClip>(std::string(name), recipe->samples, recipe->make);
  clips.emplace(std::string(name), clip);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::silent(std::string name) {
  return std::make_shared<AudioClip>(std::move(name), std::vector<float>{}, true);
}

}  // namespace engine
