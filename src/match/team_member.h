// A tank's side in a team match, on every player's and bot's tank. The server gives the
// team (the match's rules say which, match_rules.h) and every peer learns it with the
// tank's state: each paints the tank's hull and barrel and its name tag in the team's
// colour, and the tank's owner takes it to its team's side of the map when it first learns
// its team. In a free-for-all it stays on no team and changes nothing.
#pragma once

#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "level/tank_sides.h"

namespace game {

class TeamMember final : public TeamSide {
 public:
  engine::net::Replicated<int> Team{kNoTeam};

  int team() const override { return Team.get(); }

  void on_frame() override;

  // ---- server ----
  // Puts the tank on `team` and sends it to that team's side: a bot at once, a player's
  // tank by its owner, whom the server lets jump there.
  void join(int team);

  static void describe(engine::ClassBuilder<TeamMember>& c);

 private:
  bool is_server() const;
  bool is_local_player() const;
  void paint(int team);
  void keep_tag_colour();
  void go_to_own_side();

  int painted_ = kNoTeam;
  bool placed_ = false;  // the owner has taken its tank to its side
};

}  // namespace game
