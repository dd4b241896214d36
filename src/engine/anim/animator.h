// The animator: named states from its controller, one playing at a time; enabling it
// starts the default state from the beginning, play(name) switches state at once.
#pragma once

#include <string>
#include <string_view>

#include "engine/anim/animator_controller.h"
#include "engine/anim/clip_player.h"

namespace engine {

// A disabled animator (or one on an inactive object) does not advance.
class Animator final : public ClipPlayer {
 public:
  AnimatorControllerRef controller;
  // Overrides the controller's default state when not empty.
  std::string default_state;

  // Starts a state from its beginning, also the one already playing; an unknown name
  // logs an error line and changes nothing. A disabled animator takes the state but
  // starts its default state again when it is next enabled.
  bool play(const std::string& state);
  bool has_state(std::string_view state) const;
  // The state last started ("" before any).
  const std::string& current_state() const { return current_state_; }
  bool is_in_state(std::string_view state) const { return current_state_ == state; }

  void on_enable() override;

  static void describe(ClassBuilder<Animator>& c);

 private:
  bool play_state(std::string state);
  const AnimatorState* find_state(std::string_view name) const;

  std::string current_state_;
};

}  // namespace engine
