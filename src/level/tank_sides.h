// The side a tank plays on in a team match. The match keeps it in a companion on the tank
// (its TeamMember) that implements TeamSide, so that the level's tanks and the bots can ask
// about team-mates without knowing the match. In a free-for-all every tank is on no side.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace game {

// No side: a free-for-all, or a tank not yet given a team.
inline constexpr int kNoTeam = 0;

class TeamSide : public engine::Behaviour {
 public:
  virtual int team() const = 0;
};

// The team of the tank `part` belongs to (read through tank_of), or kNoTeam.
int team_of(const engine::GameObject& part);
// Two different tanks on the same team.
bool team_mates(const engine::GameObject& a, const engine::GameObject& b);
// Whether `target` is fair game for `shooter`: any other tank in a free-for-all, a tank of
// the other team (or of none) in a team match.
bool opponents(const engine::GameObject& shooter, const engine::GameObject& target);

}  // namespace game
