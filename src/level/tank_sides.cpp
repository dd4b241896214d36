/*
 * Compares tanks by the tagged root their parts climb to, then by team.
 */
#include "level/tank_sides.h"

#include "level/tank_parts.h"

namespace game {

int team_of(const engine::GameObject& part) {
  const auto* side = tank_of(part).get_component<TeamSide>();
  return side ? side->team() : kNoTeam;
}

bool team_mates(const engine::GameObject& a, const engine::GameObject& b) {
  const engine::GameObject& first = tank_of(a);
  const engine::GameObject& second = tank_of(b);
  if (&first == &second) return false;
  const int team = team_of(first);
  return team != kNoTeam && team == team_of(second);
}

// Two tanks on kNoTeam are opponents, because team_mates rejects team 0; two parts of one tank
// never are.
bool opponents(const engine::GameObject& shooter, const engine::GameObject& target) {
  return &tank_of(shooter) != &tank_of(target) && !team_mates(shooter, target);
}

}  // namespace game
