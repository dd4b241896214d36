#include "engine/anim/animation_system.h"

#include <algorithm>

#include "engine/anim/clip_player.h"
#include "engine/anim/register_anim.h"
#include "engine/core/engine.h"

namespace engine {

void AnimationSystem::added() { register_anim_assets(engine().assets()); }

void AnimationSystem::add(ClipPlayer& player) {
  player.system_slot_ = players_.size();
  players_.push_back(&player);
}

void AnimationSystem::remove(ClipPlayer& player) {
  const std::size_t slot = player.system_slot_;
  if (slot >= players_.size() || players_[slot] != &player) return;
  if (in_pass_) {
    players_[slot] = nullptr;
    ++vacant_;
    return;
  }
  // Between passes order does not matter: the last one takes the free slot.
  players_[slot] = players_.back();
  players_[slot]->system_slot_ = slot;
  players_.pop_back();
}

void AnimationSystem::compact() {
  std::size_t out = 0;
  for (ClipPlayer* p : players_) {
    if (!p) continue;
    p->system_slot_ = out;
    players_[out++] = p;
  }
  players_.resize(out);
  vacant_ = 0;
}

void AnimationSystem::animate(double dt) {
  ++pass_;
  in_pass_ = true;
  // Unscaled time gets the same cap as game time, so a stalled frame does not fling
  // menus through their whole animation.
  const double unscaled = std::min(engine().clock().unscaled_frame_time(), Clock::kMaxFrameTime);
  // Players that join during the pass sit past `count` and wait for the next one.
  const std::size_t count = players_.size();
  for (std::size_t i = 0; i < count; ++i) {
    ClipPlayer* p = players_[i];
    if (p) p->advance(p->unscaled_time ? unscaled : dt, pass_);
  }
  in_pass_ = false;
  if (vacant_) compact();
}

}  // namespace engine
