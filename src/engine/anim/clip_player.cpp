#include "engine/anim/clip_player.h"

#include <algorithm>
#include <cmath>

#include "engine/anim/animation_system.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// A loop shorter than a frame fires its events on each pass; past this many passes in
// one frame (a tiny clip, a huge speed) the rest are skipped rather than stall the frame.
constexpr std::int64_t kMaxLoopsWithEvents = 64;
// Bindings kept for clips played earlier on the same object.
constexpr std::size_t kMaxCachedBindings = 8;

}  // namespace

double ClipPlayer::normalized_time() const {
  if (!clip_) return 0;
  const double length = clip_->length();
  if (length <= 0) return finished_ ? 1 : 0;
  return (double(loops_) * length + time_) / length;
}

void ClipPlayer::on_enable() {
  system_ = engine().system<AnimationSystem>();
  if (system_) system_->add(*this);
}

void ClipPlayer::on_disable() {
  if (system_) system_->remove(*this);
  system_ = nullptr;
  stop_clip();
}

void ClipPlayer::start_clip(AnimationClipRef clip, float clip_speed) {
  ++generation_;
  clip_ = std::move(clip);
  clip_speed_ = clip_speed;
  time_ = 0;
  loops_ = 0;
  next_event_ = 0;
  finished_ = false;
  playing_ = clip_ != nullptr;
  started_in_pass_ = system_ && system_->in_pass() ? system_->pass() : 0;
  binding_ = clip_ ? &binding_for(clip_) : nullptr;
  if (binding_) binding_->capture_base();
}

void ClipPlayer::stop_clip() {
  ++generation_;
  playing_ = false;
}

ClipBinding& ClipPlayer::binding_for(const AnimationClipRef& clip) {
  for (auto& b : bindings_) {
    if (&b->clip() != clip.get()) continue;
    // Something it drove is gone: bind again to whatever the tree holds now.
    if (!b->targets_alive()) b = std::make_unique<ClipBinding>(clip, game_object());
    return *b;
  }
  if (bindings_.size() >= kMaxCachedBindings) bindings_.erase(bindings_.begin());
  bindings_.push_back(std::make_unique<ClipBinding>(clip, game_object()));
  return *bindings_.back();
}

void ClipPlayer::advance(double dt, std::uint64_t pass) {
  if (!playing_ || !clip_ || started_in_pass_ == pass) return;
  const double step = dt * double(speed) * double(clip_speed_);
  if (!(step > 0)) return;  // paused, stopped by a zero speed, or nonsense

  // Events run game code that may start another clip, stop this one or destroy the
  // object; from then on only locals are touched (see still_current).
  const AnimationClipRef clip = clip_;
  const Handle<ClipPlayer> self(this);
  const std::uint64_t generation = generation_;
  const double length = clip->length();
  const bool looping = clip->wrap_mode() == WrapMode::Loop && length > 0;

  const double t = time_ + step;
  std::int64_t wraps = 0;
  bool reached_end = false;
  if (looping) {
    time_ = std::fmod(t, length);
    wraps = std::int64_t(std::llround((t - time_) / length));
  } else {
    reached_end = t >= length;
    time_ = std::min(t, length);
    finished_ = reached_end;
  }

  binding_->sample_values(float(time_));
  if (binding_->has_active_tracks() &&
      !binding_->sample_active(float(time_), [&] { return still_current(self, generation); }))
    return;

  if (looping) {
    for (std::int64_t i = 0; i < wraps; ++i) {
      if (i < kMaxLoopsWithEvents && !fire_due_events(*clip, length, self, generation)) return;
      next_event_ = 0;
      ++loops_;
    }
    fire_due_events(*clip, time_, self, generation);
    return;
  }
  if (!fire_due_events(*clip, time_, self, generation)) return;
  if (reached_end && clip->wrap_mode() == WrapMode::Once) playing_ = false;
}

bool ClipPlayer::fire_due_events(const AnimationClip& clip, double limit, const Handle<ClipPlayer>& self,
                                 std::uint64_t generation) {
  const auto& events = clip.events();
  const double length = clip.length();
  while (next_event_ < events.size()) {
    const AnimationEvent& e = events[next_event_];
    if (std::min(double(e.time), length) > limit) break;
    ++next_event_;
    // An object on its way out gets no more events.
    if (game_object().is_destroying()) return false;
    fire_animation_event(game_object(), e, clip);
    if (!still_current(self, generation)) return false;
  }
  return true;
}

void fire_animation_event(GameObject& object, const AnimationEvent& event, const AnimationClip& clip) {
  const Handle<GameObject> target(&object);
  bool received = false;
  // By index, re-reading the list: an operation may add components to the object.
  for (std::size_t i = 0;; ++i) {
    GameObject* o = target.get();
    if (!o || i >= o->components().size()) break;
    Component* c = o->components()[i].get();
    if (c->is_destroying()) continue;
    const OperationInfo* op = c->class_info().operation(event.operation);
    if (!op) continue;
    received = true;
    const bool with_argument = !event.argument.is_none() && !op->params.empty();
    call_operation(*c, event.operation,
                   with_argument ? std::span<const Value>(&event.argument, 1) : std::span<const Value>{});
  }
  if (GameObject* o = target.get(); o && !received)
    log_error("No component of " + o->name() + " has an operation \"" + event.operation + "\" (animation event at " +
              format_float(event.time) + " s of " + clip.describe() + ")");
}

}  // namespace engine
