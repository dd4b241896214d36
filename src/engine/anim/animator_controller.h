// The states an Animator can play (asset kind "AnimatorController"): each a name, a clip
// and a speed, plus the default state.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/core/asset.h"
#include "engine/core/json_document.h"

namespace engine {

class Assets;

// A state without a clip holds still (an idle state that play() can still name).
struct AnimatorState {
  std::string name;
  AnimationClipRef clip;  // null: a state that animates nothing
  float speed = 1;
};

class AnimatorController final : public Asset {
 public:
  static constexpr const char* kKind = "AnimatorController";
  const char* kind() const override { return kKind; }

  // Adds or replaces a state; a state needs a name and a finite speed of 0 or more.
  bool add_state(std::string name, AnimationClipRef clip, float speed = 1);
  const AnimatorState* find(std::string_view name) const;
  const std::vector<AnimatorState>& states() const { return states_; }
  // The state an animator starts in: the one set, else the first.
  const std::string& default_state() const;
  void set_default_state(std::string name) { default_state_ = std::move(name); }

 private:
  std::vector<AnimatorState> states_;
  std::string default_state_;
};

using AnimatorControllerRef = std::shared_ptr<const AnimatorController>;

// The asset loader for kind "AnimatorController": a file key or an inline description
// {"default": "Idle", "states": [{"name": "Idle"}, {"name": "Run", "clip": ..., "speed": 1}]}.
AssetRef load_animator_controller(Assets& assets, const JsonNode& spec, std::string& error);

}  // namespace engine
