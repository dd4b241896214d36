// The animation system: in each frame's animate phase it advances every playing
// Animation and Animator, which sample their curves and fire their events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/system.h"

namespace engine {

class ClipPlayer;
class Engine;

// Players advance on game time, or unscaled time where they ask; adding the system to an
// engine registers the clip and controller asset kinds with it.
class AnimationSystem final : public System {
 public:
  const char* name() const override { return "animation"; }
  void added() override;
  void animate(double dt) override;

  // Enabled players on active objects; they join and leave themselves.
  void add(ClipPlayer& player);
  void remove(ClipPlayer& player);
  std::size_t player_count() const { return players_.size() - vacant_; }

  // Numbers the passes; a player started during a pass waits for the next one.
  std::uint64_t pass() const { return pass_; }
  bool in_pass() const { return in_pass_; }

 private:
  void compact();

  // Slots empty out (null) while a pass runs and are compacted after it, so that
  // players joining or leaving from event code never move the ones being visited.
  std::vector<ClipPlayer*> players_;
  std::size_t vacant_ = 0;
  std::uint64_t pass_ = 0;
  bool in_pass_ = false;
};

}  // namespace engine
