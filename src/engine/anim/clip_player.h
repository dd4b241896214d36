// The playback shared by Animation and Animator: one clip at a time on its object,
// sampling its curves and firing each event exactly once per pass over its time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/anim/animation_clip.h"
#include "engine/anim/clip_binding.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class AnimationSystem;

class ClipPlayer : public Component {
 public:
  // Advance on unscaled time: keeps running while the game is paused (time scale 0).
  bool unscaled_time = false;
  // Multiplies the speed of everything this component plays.
  float speed = 1;

  // A clip is running: started, enabled on an active object with an animation system,
  // and not yet at the end of a clip that plays once (a held clip keeps going).
  bool is_playing() const { return playing_ && system_ != nullptr; }
  // Seconds into the current pass over the clip.
  double time() const { return time_; }
  // Passes over the clip so far: 0.5 is halfway through the first, 2.25 a quarter into
  // the third loop; a clip that has stopped at its end reads 1.
  double normalized_time() const;
  const AnimationClip* current_clip() const { return clip_.get(); }

  // The animation system's step: `pass` numbers the system's passes, so that a clip
  // started during one (from an event) first advances in the next.
  void advance(double dt, std::uint64_t pass);

  void on_enable() override;
  void on_disable() override;

 protected:
  // Starts `clip` from its beginning at `clip_speed`; a null clip just stops.
  void start_clip(AnimationClipRef clip, float clip_speed = 1);
  void stop_clip();

  // For describe(): the fields every player has (T is the registered class).
  template <class T>
  static void describe_player(ClassBuilder<T>& c) {
    c.field("unscaled_time", static_cast<bool T::*>(&ClipPlayer::unscaled_time))
        .field("speed", static_cast<float T::*>(&ClipPlayer::speed));
  }

 private:
  friend class AnimationSystem;

  ClipBinding& binding_for(const AnimationClipRef& clip);
  // Fires the events due up to `limit`; false when an event stopped this playback (a new
  // clip started, the player stopped or was destroyed): nothing more may be done then.
  bool fire_due_events(const AnimationClip& clip, double limit, const Handle<ClipPlayer>& self,
                       std::uint64_t generation);
  bool still_current(const Handle<ClipPlayer>& self, std::uint64_t generation) const {
    return self.get() != nullptr && generation_ == generation;
  }

  AnimationClipRef clip_;
  ClipBinding* binding_ = nullptr;  // owned by bindings_
  std::vector<std::unique_ptr<ClipBinding>> bindings_;  // one per clip played here
  float clip_speed_ = 1;
  bool playing_ = false;
  bool finished_ = false;  // reached the end of a clip that does not loop
  double time_ = 0;
  std::int64_t loops_ = 0;
  std::size_t next_event_ = 0;
  // Moves on whenever playback is restarted or stopped, so that a pass that ran game
  // code (events, activation) can tell whether it still owns the playback.
  std::uint64_t generation_ = 0;
  std::uint64_t started_in_pass_ = 0;
  AnimationSystem* system_ = nullptr;
  std::size_t system_slot_ = 0;
};

// Calls an event's operation on every component of `object` that has it (an operation
// without parameters ignores the event's argument); logs one error line when none has.
void fire_animation_event(GameObject& object, const AnimationEvent& event, const AnimationClip& clip);

}  // namespace engine
