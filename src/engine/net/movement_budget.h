// What an owner may move its object by, checked per second of the owner's own stamps: budgets
// of distance over the ground, of climb and of turn that refill at the object's top rates and
// hold a little more than a quarter second's worth. A report held back by jitter and then sent
// in a burst is taken; a burst of reports, each within what one report might cover, or a steady
// pace beyond the object's, is not. The world's own say (the ground, the walls) comes on top
// through a MovementWorld the game puts on the object.
#pragma once

#include <string>

#include "engine/net/protocol.h"

namespace engine {
class GameObject;
}

namespace engine::net {

// The top rates an object really moves at: metres a second over the ground, degrees a second
// about the upright, metres a second upwards.
struct MovementLimits {
  float max_speed = 25.0f;
  float max_turn_rate = 400.0f;
  float max_climb = 12.0f;
};

// The seconds' worth of movement a budget holds when full.
inline constexpr double kMovementBurstSeconds = 0.3;

class MovementBudget {
 public:
  // Whether the move `from` → `to`, reported at the owner's `stamp`, fits. It spends the budget
  // when it does; when it does not, `why` says what was over and nothing is spent.
  bool take(const MovementLimits& limits, double stamp, const Pose& from, const Pose& to, std::string& why);
  // Full again, from `stamp` on (a respawn, a first report).
  void refill(double stamp);

 private:
  double refilled_at_ = -1;
  double ground_ = 0, climb_ = 0, turn_ = 0;
};

// The world's say about a move, from a component on the moving object (the game's: it knows the
// ground and the walls). Empty when the move is one the object could make.
class MovementWorld {
 public:
  virtual ~MovementWorld() = default;
  virtual std::string refusal(const GameObject& mover, const Pose& from, const Pose& to) const = 0;
};

}  // namespace engine::net
