/*
 * Looks clips up by name and hands the match to ClipPlayer, which does the playing. Starts from
 * code, from the registered "play" operation and from on_enable all end in play_named, which
 * resolves the name, records it and calls start_clip. clips and clip_names are matched by
 * position, and the name list may be the shorter one.
 */
#include "engine/anim/animation.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

std::string Animation::name_of(std::size_t index) const {
  if (index < clip_names.size() && !clip_names[index].empty()) return clip_names[index];
  return index < clips.size() && clips[index] ? clips[index]->name() : std::string();
}

std::ptrdiff_t Animation::index_of(std::string_view name) const {
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i] && name_of(i) == name) return std::ptrdiff_t(i);
  return -1;
}

void Animation::add_clip(AnimationClipRef new_clip, const std::string& name) {
  if (!new_clip) {
    log_error("Animation on " + game_object().name() + ": no clip to add as \"" + name + "\"");
    return;
  }
  if (const std::ptrdiff_t i = index_of(name); i >= 0) {
    // Replacing in place keeps the clip's position and its entry in clip_names. Null slots never
    // match here, since index_of skips them.
    clips[std::size_t(i)] = std::move(new_clip);
    return;
  }
  // Lines the new name up with the new clip: with 3 clips and 1 name, two empty names are added
  // and the new one lands at index 3.
  clip_names.resize(clips.size());
  clips.push_back(std::move(new_clip));
  clip_names.push_back(name);
}

AnimationClipRef Animation::get_clip(std::string_view name) const {
  const std::ptrdiff_t i = index_of(name);
  return i < 0 ? nullptr : clips[std::size_t(i)];
}

bool Animation::play() {
  if (!clip.empty()) return play(clip);
  for (std::size_t i = 0; i < clips.size(); ++i)
    if (clips[i]) return play_named(name_of(i));
  return false;
}

bool Animation::play(const std::string& name) { return play_named(name); }

bool Animation::play_named(std::string name) {
  const std::ptrdiff_t i = index_of(name);
  if (i < 0) {
    log_error("Animation on " + game_object().name() + " has no clip \"" + name + "\"");
    return false;
  }
  playing_name_ = std::move(name);
  start_clip(clips[std::size_t(i)]);
  return true;
}

void Animation::stop() { stop_clip(); }

// The name alone proves nothing, as playing_name_ keeps its value after stop().
bool Animation::is_playing(std::string_view name) const { return is_playing() && playing_name_ == name; }

void Animation::on_enable() {
  ClipPlayer::on_enable();
  // With no clips, play() would log an error for a set `clip`, so an empty list is skipped
  // quietly.
  if (play_automatically && !clips.empty()) play();
}

void Animation::describe(ClassBuilder<Animation>& c) {
  describe_player(c);
  c.field("clips", &Animation::clips)
      .field("clip_names", &Animation::clip_names)
      .field("clip", &Animation::clip)
      .field("play_automatically", &Animation::play_automatically)
      .op("play", &Animation::play_named)
      .op("stop", &Animation::stop);
}

}  // namespace engine
