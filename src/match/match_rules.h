// The rules a match plays by beyond the free-for-all, on one networked object the server
// spawns when the match starts (templates/match_rules.json; none in a plain free-for-all):
// whether it is a team match and whether it has power-ups, and the two teams' scores, which
// every peer learns with the object. On the server it keeps the teams: each newcomer (a
// player whose name was accepted, a bot) joins the smaller team, a bot changes sides when a
// team outnumbers the other by two, and every kill a member makes counts for its team. Every
// peer shows the scores on the HUD and, at the end, colours the scoreboard by team.
#pragma once

#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "lobby/match_mode.h"
#include "match/scoreboard.h"

namespace game {

class GameControl;

inline constexpr const char* kMatchRulesTemplate = "templates/match_rules.json";

class MatchRules final : public engine::Behaviour {
 public:
  engine::net::Replicated<bool> Teams{false};
  engine::net::Replicated<bool> Powerups{false};
  engine::net::Replicated<int> RedScore{0};
  engine::net::Replicated<int> BlueScore{0};

  // Server: spawns the rules of `mode` on every peer (nothing for a plain free-for-all, or
  // where this peer runs no server); with power-ups, the map's pick-ups too. Null when there are none or they cannot be
  // spawned (logged: the match is then a plain free-for-all).
  static MatchRules* start(engine::Engine& engine, const lobby::MatchMode& mode);
  // This peer's rules in `scene`, if the match has any.
  static MatchRules* of(const engine::Scene& scene);

  void on_frame() override;

  // Server, at the end of the match: the scoreboard to send, each row's tallies from
  // `tallies` (of `participants`, in the same order). A team match ranks by team and tells
  // every peer each row's team first (RpcTeamBoard); otherwise the free-for-all's board.
  scoreboard::Board end_of_match(const std::vector<engine::GameObject*>& participants,
                                 const std::vector<scoreboard::Tally>& tallies);
  // Every client: the team of each row of the scoreboard that follows, and the final scores.
  void RpcTeamBoard(std::vector<int> teams, int red, int blue);

  static void describe(engine::ClassBuilder<MatchRules>& c);

 private:
  struct Seen {
    engine::Handle<engine::GameObject> who;
    int kills = 0;
  };

  bool is_server() const;
  GameControl* controller();
  void keep_teams();
  void count_kills();
  void show_scores();
  void colour_scoreboard();

  engine::Handle<GameControl> gc_;
  std::vector<Seen> seen_;
  std::vector<int> board_teams_;
  bool board_pending_ = false;
};

// The team of a participant by its tank's TeamMember (kNoTeam without one).
int participant_team(const engine::GameObject& participant);
// The kills a participant has made: a player's server tally, a bot's own.
int participant_kills(const engine::GameObject& participant);

}  // namespace game
