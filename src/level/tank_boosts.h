// What picked-up power-ups do to a tank for now: a faster drive, a shorter cooldown between
// shots, a shield that shells do not get through. The match keeps them in a companion on the
// tank (its PowerupHolder) that implements TankBoosts; the level's tank and the bots read it
// through the helpers, which give the plain tank's values where there is none.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace game {

class TankBoosts : public engine::Behaviour {
 public:
  virtual bool shielded() const = 0;
  virtual bool rapid_fire() const = 0;
  virtual bool speed_boost() const = 0;
};

// How much more a boosted tank drives, and how much sooner it fires again.
inline constexpr float kSpeedBoostFactor = 1.6f;
inline constexpr float kRapidFireFactor = 0.4f;

// The boosts of the tank `part` belongs to, or null.
const TankBoosts* boosts_of(const engine::GameObject& part);
bool shielded(const engine::GameObject& part);
// The drive's factor (1 without a speed boost) and the cooldown's (1 without rapid fire).
float drive_factor(const engine::GameObject& part);
float cooldown_factor(const engine::GameObject& part);

}  // namespace game
