/*
 * Plays the states of a controller by name. play(), the registered "play" operation and on_enable
 * all go through play_state, which finds the state, records its name and passes its clip and speed
 * to ClipPlayer's start_clip. Without a controller no state is found, so playing by name fails
 * with the error line.
 */
#include "engine/anim/animator.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

const AnimatorState* Animator::find_state(std::string_view name) const {
  return controller ? controller->find(name) : nullptr;
}

bool Animator::has_state(std::string_view state) const { return find_state(state) != nullptr; }

bool Animator::play(const std::string& state) { return play_state(state); }

bool Animator::play_state(std::string state) {
  const AnimatorState* s = find_state(state);
  if (!s) {
    log_error("Animator on " + game_object().name() + " has no state \"" + state + "\"");
    return false;
  }
  // Copies: the state lives in the controller, which a later play may release.
  AnimationClipRef clip = s->clip;
  const float state_speed = s->speed;
  current_state_ = std::move(state);
  start_clip(std::move(clip), state_speed);
  return true;
}

void Animator::on_enable() {
  ClipPlayer::on_enable();
  if (!controller) return;
  // The animator's own default wins even if the controller lacks that state; play_state then logs
  // an error and nothing falls back to the controller's default.
  const std::string& first = default_state.empty() ? controller->default_state() : default_state;
  if (!first.empty()) play_state(first);
}

void Animator::describe(ClassBuilder<Animator>& c) {
  describe_player(c);
  c.field("controller", &Animator::controller)
      .field("default_state", &Animator::default_state)
      .op("play", &Animator::play_state);
}

}  // namespace engine
