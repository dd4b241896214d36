/*
 * Spawns a match's rules object on the server and, in a team match, works on it frame by frame.
 * The server's on_frame first settles the teams, then turns new kills into the replicated scores,
 * and each peer copies those scores to its HUD. The teams come from the TeamMember of each tank in
 * the level controller's Players, while seen_ holds the kills already counted. At the end,
 * end_of_match sends RpcTeamBoard before it returns the board, and the receiving peer keeps the
 * row teams until on_frame finds rows to colour.
 */
#include "match/match_rules.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "match/player_multiplayer.h"
#include "match/powerup.h"
#include "match/team_member.h"
#include "match/teams.h"

namespace game {

using engine::GameObject;
using engine::Handle;

namespace {

// Scene paths, looked up at run time: where an object is absent, the code that wanted it skips its
// work without an error.
constexpr const char* kTeamScorePath = "Canvas/GameUI/TeamScore";
constexpr const char* kScoreRowsPath = "Canvas/MultiplayerEnd/Leaderboard/Viewport/Content";
constexpr const char* kScoreTitlePath = "Canvas/MultiplayerEnd/Title";

// Null both when the path leads nowhere and when the object there has no Text, so callers test the
// result.
engine::Text* text_at(const engine::Scene& scene, const std::string& path) {
  GameObject* o = scene.find_path(path);
  return o ? o->get_component<engine::Text>() : nullptr;
}

// The empty handle is tested first, since the second test dereferences it.
bool leaving(const Handle<GameObject>& entry) { return !entry || entry->is_destroying(); }

// 5 for "Player Bot_5"; 0 for a name without a number.
int bot_number(const std::string& object_name) {
  // Without an underscore the loop starts at the end of the name and the result stays 0.
  const auto underscore = object_name.rfind('_');
  int number = 0;
  for (std::size_t i = underscore == std::string::npos ? object_name.size() : underscore + 1; i < object_name.size(); ++i) {
    // The limit is tested before the multiplication, so the number never exceeds 1000009 and
    // cannot overflow an int; a longer one gives 0, as does any character that is not a digit.
    if (object_name[i] < '0' || object_name[i] > '9' || number > 100000) return 0;
    number = number * 10 + (object_name[i] - '0');
  }
  return number;
}

// "BLUE TEAM WINS  3 : 1", the winner's score first; "DRAW  2 : 2".
std::string winner_line(int winner, int red, int blue) {
  // In a draw red's score comes first, which makes no difference as both are equal.
  const int first = winner == teams::kBlue ? blue : red, second = winner == teams::kBlue ? red : blue;
  const std::string score = std::to_string(first) + " : " + std::to_string(second);
  if (winner == kNoTeam) return "DRAW  " + score;
  return std::string(winner == teams::kRed ? "RED" : "BLUE") + " TEAM WINS  " + score;
}

}  // namespace

int participant_team(const GameObject& participant) {
  const auto* member = participant.get_component<TeamMember>();
  return member ? member->team() : kNoTeam;
}

// A tank with neither component counts as having no kills.
int participant_kills(const GameObject& participant) {
  if (const auto* pm = participant.get_component<PlayerMultiplayer>()) return pm->LocalKills;
  if (const auto* bot = participant.get_component<Enemy>()) return bot->Kills;
  return 0;
}

// ---- starting the match's rules ------------------------------------------------------------

MatchRules* MatchRules::start(engine::Engine& engine, const lobby::MatchMode& mode) {
  auto* manager = engine::net::NetworkManager::find(engine);
  if (mode.plain() || !manager || !manager->is_server_active()) return nullptr;
  const engine::TemplateRef rules_template = engine.assets().load_template(kMatchRulesTemplate);
  if (!rules_template) {
    engine::log_error("No match rules to spawn (" + std::string(kMatchRulesTemplate) + "): a free-for-all");
    return nullptr;
  }
  GameObject* object = engine.scene().instantiate(rules_template->prototype());
  auto* rules = object ? object->get_component<MatchRules>() : nullptr;
  if (!rules) return nullptr;
  // Set before the spawn, so that peers receive the object with its rules already in place.
  rules->Teams = mode.teams;
  rules->Powerups = mode.powerups;
  // A failed spawn leaves an object that exists on the server alone, so it is removed again and
  // the match goes on without rules.
  if (!manager->spawn(*object)) {
    engine.scene().destroy(*object);
    return nullptr;
  }
  engine::log_info(std::string("The match's rules: ") + (mode.teams ? "teams" : "free-for-all") +
                   (mode.powerups ? ", power-ups" : ""));
  if (mode.powerups) spawn_powerups(engine);
  return rules;
}

// Passes over an object already being destroyed, so callers don't get rules that are about to
// vanish.
MatchRules* MatchRules::of(const engine::Scene& scene) {
  for (MatchRules* rules : scene.find_components<MatchRules>())
    if (!rules->game_object().is_destroying()) return rules;
  return nullptr;
}

bool MatchRules::is_server() const {
  const auto* id = game_object().get_component<engine::net::NetworkIdentity>();
  return id && id->is_server();
}

// The handle is looked up by name on first use and again whenever it has become empty; the result
// can still be null.
GameControl* MatchRules::controller() {
  if (!gc_) {
    GameObject* setup = game_object().scene()->find("_Game Setup");
    gc_ = setup ? setup->get_component<GameControl>() : nullptr;
  }
  return gc_.get();
}

void MatchRules::on_frame() {
  if (!Teams.get()) return;
  if (is_server()) {
    // Teams come before kills: count_kills marks a kill as seen even when its maker has no team,
    // so a newcomer's kills would otherwise be lost to its team.
    keep_teams();
    count_kills();
  }
  show_scores();
  if (board_pending_) colour_scoreboard();
}

// ---- the server keeps the teams ------------------------------------------------------------

// Every participant without a team joins the smaller one; a team two or more ahead gives its
// newest bot to the other.
void MatchRules::keep_teams() {
  GameControl* gc = controller();
  if (!gc || gc->MstopAll) return;
  // Indexed by the team's own value, so the team constants must stay within 0 to 2.
  int count[3] = {0, 0, 0};
  std::vector<TeamMember*> newcomers;
  for (const Handle<GameObject>& entry : gc->Players) {
    if (leaving(entry)) continue;
    auto* member = entry->get_component<TeamMember>();
    if (!member) continue;
    if (member->team() == kNoTeam) newcomers.push_back(member);
    else ++count[member->team()];
  }
  // Newcomers wait until all existing members are counted, and each one raises the count before
  // the next chooses. With 2 red and 1 blue, the first goes to blue and the second then chooses at
  // 2 : 2.
  for (TeamMember* member : newcomers) {
    const int team = teams::team_to_join(count[teams::kRed], count[teams::kBlue]);
    member->join(team);
    ++count[team];
    engine::log_info(member->game_object().name() + " plays for " + std::string(teams::name(team)));
  }
  const int crowded = teams::team_to_thin(count[teams::kRed], count[teams::kBlue]);
  if (crowded == kNoTeam) return;
  // The newest bot is the one with the highest number (the list's order is the bots' own).
  TeamMember* newest = nullptr;
  // Starts below 0 so that a bot whose name yields no number can still be chosen. One bot at most
  // moves per call: 3 : 1 becomes 2 : 2 at once, while a wider gap takes further frames. A crowded
  // team without bots stays as it is.
  int newest_number = -1;
  for (const Handle<GameObject>& entry : gc->Players) {
    if (leaving(entry) || !entry->get_component<Enemy>()) continue;
    auto* member = entry->get_component<TeamMember>();
    const int number = bot_number(entry->name());
    if (member && member->team() == crowded && number > newest_number) newest = member, newest_number = number;
  }
  if (!newest) return;
  newest->join(teams::other(crowded));
  engine::log_info(newest->game_object().name() + " moves to " + std::string(teams::name(teams::other(crowded))) +
                   " to even the teams");
}

// Each kill a member has made since the last look counts for the team it plays for; a
// member who leaves takes nothing from its team.
void MatchRules::count_kills() {
  GameControl* gc = controller();
  if (!gc) return;
  // Entries whose tank no longer exists are dropped; the points it earned are already in the
  // team's score and remain there.
  std::erase_if(seen_, [](const Seen& s) { return !s.who; });
  for (const Handle<GameObject>& entry : gc->Players) {
    if (leaving(entry)) continue;
    const int kills = participant_kills(*entry);
    auto it = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.who.get() == entry.get(); });
    // A participant seen for the first time starts from 0, so kills it already has count as gained
    // now.
    if (it == seen_.end()) it = seen_.insert(seen_.end(), Seen{entry, 0});
    const int gained = kills - it->kills;
    // Stored before the checks below, so kills skipped there are not credited later. A tally going
    // from 3 to 5 gains 2; one that falls from 5 to 3 takes nothing away, and a following 4 counts
    // as 1.
    it->kills = kills;
    if (gained <= 0 || gc->MstopAll) continue;
    // The team held at this moment gets the points, so a bot that changes sides leaves its earlier
    // ones behind.
    const int team = participant_team(*entry);
    if (team == teams::kRed) RedScore = RedScore.get() + gained;
    else if (team == teams::kBlue) BlueScore = BlueScore.get() + gained;
  }
}

// ---- every peer shows the scores ----------------------------------------------------------

void MatchRules::show_scores() {
  const engine::Scene& scene = *game_object().scene();
  GameObject* bar = scene.find_path(kTeamScorePath);
  if (!bar) return;
  // Only on_frame calls this, after its check of Teams, so a free-for-all never switches the bar
  // on.
  if (!bar->active_self()) bar->set_active(true);
  if (engine::Text* red = text_at(scene, std::string(kTeamScorePath) + "/Red"))
    red->set_text("Red " + std::to_string(RedScore.get()));
  if (engine::Text* blue = text_at(scene, std::string(kTeamScorePath) + "/Blue"))
    blue->set_text(std::to_string(BlueScore.get()) + " Blue");
}

// ---- the end of a team match ----------------------------------------------------------------

scoreboard::Board MatchRules::end_of_match(const std::vector<GameObject*>& participants,
                                           const std::vector<scoreboard::Tally>& tallies) {
  if (!Teams.get()) return scoreboard::rank(tallies);
  count_kills();  // the last kills before the clock ran out
  std::vector<teams::Member> members;
  // Keeps one member per tally, in the same order; a missing or null participant is ranked without
  // a team.
  for (std::size_t i = 0; i < tallies.size(); ++i)
    members.push_back({tallies[i], i < participants.size() && participants[i] ? participant_team(*participants[i]) : kNoTeam});
  const teams::Result result = teams::rank(members, RedScore.get(), BlueScore.get());
  engine::log_info("The teams' match is over: " + winner_line(result.winner, result.red_score, result.blue_score));
  // Sent before the board is returned to the caller, so the teams are on their way ahead of the
  // rows they colour.
  engine::net::client_call(*this, "RpcTeamBoard", result.teams, result.red_score, result.blue_score);
  return result.board;
}

void MatchRules::RpcTeamBoard(std::vector<int> teams, int red, int blue) {
  board_teams_ = std::move(teams);
  board_pending_ = true;
  // The winner is worked out again from the scores: red 1 and blue 3 give blue, equal scores give
  // no team. The parameter `teams` does not hide the namespace, because a name before :: is looked
  // up only among namespaces and types.
  const int winner = red > blue ? teams::kRed : blue > red ? teams::kBlue : kNoTeam;
  if (engine::Text* title = text_at(*game_object().scene(), kScoreTitlePath)) {
    title->set_text(winner_line(winner, red, blue));
    title->set_color(teams::text_colour(winner));
  }
}

// The scoreboard's rows are made when its call arrives, after the teams': each row's place
// and name then take its team's colour.
void MatchRules::colour_scoreboard() {
  const engine::Scene& scene = *game_object().scene();
  GameObject* rows = scene.find_path(kScoreRowsPath);
  if (!rows) return;
  bool found = false;
  for (std::size_t i = 0; i < board_teams_.size(); ++i) {
    // Rows are numbered from 1, so board_teams_[0] colours "PlayerScore 1".
    GameObject* row = rows->find_child("PlayerScore " + std::to_string(i + 1));
    if (!row) continue;
    found = true;
    for (const char* cell : {"Place", "Name"})
      if (GameObject* o = row->find_child(cell))
        if (auto* text = o->get_component<engine::Text>()) text->set_color(teams::text_colour(board_teams_[i]));
  }
  // While no row is found the flag stays set and the next frame tries again; a single row found
  // ends the attempts.
  if (found) board_pending_ = false;
}

// The name given to client_call here must match the string end_of_match sends.
void MatchRules::describe(engine::ClassBuilder<MatchRules>& c) {
  c.replicated("Teams", &MatchRules::Teams)
      .replicated("Powerups", &MatchRules::Powerups)
      .replicated("RedScore", &MatchRules::RedScore)
      .replicated("BlueScore", &MatchRules::BlueScore)
      .client_call("RpcTeamBoard", &MatchRules::RpcTeamBoard);
}

}  // namespace game
