/*
 * Holds the rules of a two-team match as functions without state: names and colours, which team to
 * join or thin out, and the final board. The board is built from one ranked block of rows per
 * team, with the winners on top.
 */
#include "match/teams.h"

#include <cstdlib>

namespace game::teams {

std::string_view name(int team) {
  if (team == kRed) return "Red";
  if (team == kBlue) return "Blue";
  return "";
}

engine::Color tank_colour(int team) {
  if (team == kRed) return {0.85f, 0.24f, 0.2f, 1};
  if (team == kBlue) return {0.2f, 0.42f, 0.9f, 1};
  return engine::Color::white();
}

engine::Color text_colour(int team) {
  if (team == kRed) return {1, 0.45f, 0.4f, 1};
  if (team == kBlue) return {0.45f, 0.68f, 1, 1};
  return engine::Color::white();
}

int other(int team) { return team == kRed ? kBlue : team == kBlue ? kRed : kNoTeam; }

// A tie goes to red, so joins from empty teams alternate: 0 and 0 gives red, then 1 and 0 gives
// blue.
int team_to_join(int red_members, int blue_members) { return blue_members < red_members ? kBlue : kRed; }

// A difference of one is accepted, since an odd total cannot split evenly: 3 and 2 thins neither
// team, 4 and 2 thins red.
int team_to_thin(int red_members, int blue_members) {
  if (std::abs(red_members - blue_members) <= 1) return kNoTeam;
  return red_members > blue_members ? kRed : kBlue;
}

namespace {

// One team's rows, ranked as a free-for-all's board is, appended to `out`.
void append_team(const std::vector<Member>& members, int team, Result& out) {
  std::vector<scoreboard::Tally> tallies;
  for (const Member& m : members)
    if (m.team == team) tallies.push_back(m.tally);
  const scoreboard::Board b = scoreboard::rank(tallies);
  auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  append(out.board.names, b.names);
  append(out.board.kills, b.kills);
  append(out.board.deaths, b.deaths);
  append(out.board.accuracy, b.accuracy);
  append(out.board.hits, b.hits);
  append(out.board.score, b.score);  // a team's descending scores are its rows' own
  // One entry per row keeps teams parallel to the board's columns.
  out.teams.insert(out.teams.end(), b.size(), team);
}

}  // namespace

Result rank(const std::vector<Member>& members, int red_score, int blue_score) {
  Result r;
  r.red_score = red_score;
  r.blue_score = blue_score;
  // The winner follows from the scores passed in, not from the members' tallies; equal scores give
  // kNoTeam.
  r.winner = red_score > blue_score ? kRed : blue_score > red_score ? kBlue : kNoTeam;
  // A draw still needs an order, so red's rows come first and other(first) then gives blue.
  const int first = r.winner == kNoTeam ? kRed : r.winner;
  append_team(members, first, r);
  append_team(members, other(first), r);
  append_team(members, kNoTeam, r);
  return r;
}

}  // namespace game::teams
