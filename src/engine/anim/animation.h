// The legacy animation player: a list of named clips (from the object's file, or added
// at run time), one of which plays at a time; play(name) restarts it from the start.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/clip_player.h"

namespace engine {

class Animation final : public ClipPlayer {
 public:
  std::vector<AnimationClipRef> clips;
  // Names for `clips`, by position; a missing or empty name means the clip's own.
  std::vector<std::string> clip_names;
  // The clip that play() and play-automatically start; empty: the first.
  std::string clip;
  // Plays the default clip whenever the component becomes enabled on an active object.
  bool play_automatically = true;

  // Adds `clip` under `name`, replacing a clip of that name (a clip already playing
  // plays on to its end).
  void add_clip(AnimationClipRef clip, const std::string& name);
  // Starts the default clip from the beginning; false when there is none.
  bool play();
  // Starts a clip by name from the beginning; an unknown name logs an error line and
  // changes nothing.
  bool play(const std::string& name);
  void stop();
  using ClipPlayer::is_playing;
  bool is_playing(std::string_view name) const;
  // The name of the clip last started ("" before any).
  const std::string& playing_name() const { return playing_name_; }
  AnimationClipRef get_clip(std::string_view name) const;
  std::size_t clip_count() const { return clips.size(); }

  void on_enable() override;

  static void describe(ClassBuilder<Animation>& c);

 private:
  std::string name_of(std::size_t index) const;
  std::ptrdiff_t index_of(std::string_view name) const;
  bool play_named(std::string name);

  std::string playing_name_;
};

}  // namespace engine
