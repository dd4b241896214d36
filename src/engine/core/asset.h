// Shared, immutable resources named in scene files: templates, sound clips, animation
// clips and the like. Each kind registers a loader with the asset cache.
#pragma once

#include <memory>
#include <string>

namespace engine {

class Asset {
 public:
  virtual ~Asset() = default;
  // The key it was loaded under ("templates/shell.json", "sound:shot").
  const std::string& key() const { return key_; }
  void set_key(std::string key) { key_ = std::move(key); }
  // For an asset described inline (no key): the description as JSON text, so that tools
  // which save scenes can write it back.
  const std::string& description() const { return description_; }
  void set_description(std::string text) { description_ = std::move(text); }
  // The asset kind's registered name ("Template", "AudioClip", ...).
  virtual const char* kind() const = 0;

 private:
  std::string key_;
  std::string description_;
};

using AssetRef = std::shared_ptr<const Asset>;

}  // namespace engine
