/*
 * Climbs from any part of a tank to its tagged root and reads the TankBoosts there, falling back
 * to no shield and factors of 1 when there is none.
 */
#include "level/tank_boosts.h"

#include "level/tank_parts.h"

namespace game {

const TankBoosts* boosts_of(const engine::GameObject& part) { return tank_of(part).get_component<TankBoosts>(); }

bool shielded(const engine::GameObject& part) {
  const TankBoosts* b = boosts_of(part);
  return b && b->shielded();
}

float drive_factor(const engine::GameObject& part) {
  const TankBoosts* b = boosts_of(part);
  return b && b->speed_boost() ? kSpeedBoostFactor : 1.0f;
}

float cooldown_factor(const engine::GameObject& part) {
  const TankBoosts* b = boosts_of(part);
  return b && b->rapid_fire() ? kRapidFireFactor : 1.0f;
}

}  // namespace game
