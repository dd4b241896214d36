// The rules of a team match that need no scene: the two teams' names and colours, which
// team a newcomer joins, when a bot changes sides to keep the teams even, and the end of
// the match ranked by team (the team with more kills first, each team's players ranked as
// in a free-for-all).
#pragma once

#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "level/tank_sides.h"
#include "match/scoreboard.h"

namespace game::teams {

inline constexpr int kRed = 1;
inline constexpr int kBlue = 2;

std::string_view name(int team);  // "Red", "Blue", "" for no team
// The team's colour on tanks, and the lighter one of its texts (name tags, scores, rows).
engine::Color tank_colour(int team);
engine::Color text_colour(int team);
int other(int team);

// The team a newcomer joins: the smaller one, Red when they are even.
int team_to_join(int red_members, int blue_members);
// The team that should give a bot to the other to keep the teams within one of each other,
// or kNoTeam when they are even enough.
int team_to_thin(int red_members, int blue_members);

// One participant at the end of a team match.
struct Member {
  scoreboard::Tally tally;
  int team = kNoTeam;
};

// The scoreboard of a team match: the rows of the team with more kills first, then the
// other team's, then anyone without a team; within a team, ranked by score as a
// free-for-all is. `teams` says each row's team; `score` is each row's own score.
struct Result {
  scoreboard::Board board;
  std::vector<int> teams;
  int red_score = 0;
  int blue_score = 0;
  int winner = kNoTeam;  // kNoTeam: a draw
};
Result rank(const std::vector<Member>& members, int red_score, int blue_score);

}  // namespace game::teams
