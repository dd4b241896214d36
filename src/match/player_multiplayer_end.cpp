// The host's own player object tells the local network about its match, and ends the
// match when the clock runs out: the scoreboard to every client, the countdown, the next map.
#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_manager.h"
#include "engine/math/random.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"
#include "hud/ui.h"
#include "level/game_control.h"
#include "level/player.h"
#include "level/shot_credit.h"
#include "lobby/advertisement_sender.h"
#include "lobby/lobby_rules.h"
#include "lobby/server_settings.h"
#include "match/match_rules.h"
#include "match/player_multiplayer.h"
#include "match/scoreboard.h"

namespace game {

using engine::GameObject;

// ---- the LAN advertisement ----------------------------------------------------------------

// The lobby's advertiser beside the connection manager sends it, to the destinations its
// setting names. The host's own player keeps its numbers current and, being named, sends it
// on its own schedule; a dedicated server's placeholder has no name and sends none itself,
// so the advertiser goes on as its operator set it up, with the match's numbers.
void PlayerMultiplayer::SendBroadcast() {
  if (!GC) return;
  auto* manager = engine::net::NetworkManager::find(engine());
  auto* advertiser = manager ? manager->game_object().get_component<lobby::LanAdvertiser>() : nullptr;
  if (!advertiser) return;
  advertiser->MaxConnections = manager->max_connections;
  advertiser->Players = int(GC->Players.size());
  advertiser->timerM = timerM;
  advertiser->timerS = timerS;
  if (Name.empty()) return;
  if (!ServerName.empty()) advertiser->ServerName = ServerName;
  if (advertiser->is_invoking("SendBroadcast")) advertiser->cancel_invoke("SendBroadcast");
  advertiser->SendBroadcast();
}

// ---- the end of the match -----------------------------------------------------------------

namespace {

// A participant's tallies as the host counted them: a player's server tallies, a bot's own.
scoreboard::Tally tally_of(const GameObject& participant) {
  scoreboard::Tally t;
  t.name = participant_name(participant.name());
  if (const auto* pm = participant.get_component<PlayerMultiplayer>()) {
    t.deaths = pm->LocalDied;
    t.shots = pm->LocalShots;
    t.hits = pm->LocalHits;
    t.kills = pm->LocalKills;
  } else if (const engine::Component* bot = participant.get_component("Enemy")) {
    auto count = [bot](const char* field) {
      return engine::get_field(*bot, field).value_or(engine::Value(0)).as_int().value_or(0);
    };
    t.deaths = count("Deaths");
    t.shots = count("Shots");
    t.hits = count("Hits");
    t.kills = count("Kills");
  }
  return t;
}

// The most players of the next map. A host without graphics opens every map to 25, unless
// its operator set the most (--max-players): that holds on every map of the rotation, each
// taking at most its own most.
int next_map_players(int index, bool headless, int stored_max_players, const lobby::ServerSettings& operator_choice) {
  if (headless && !operator_choice.max_players) return lobby::kHeadlessPlayers;
  return scoreboard::capped_players(index, stored_max_players);
}

}  // namespace

// The clock ran out: the ranked scoreboard to every client, the next map drawn by how many
// took part, and the countdown to it.
void PlayerMultiplayer::EndServer() {
  if (!GC) return;
  std::vector<GameObject*> participants;
  std::vector<scoreboard::Tally> tallies;
  for (const auto& entry : GC->Players)
    if (entry && entry->name() != "NewTank") {
      participants.push_back(entry.get());
      tallies.push_back(tally_of(*entry));
    }
  // A team match ranks by team (match_rules.h).
  MatchRules* rules = MatchRules::of(*game_object().scene());
  const scoreboard::Board board = rules ? rules->end_of_match(participants, tallies) : scoreboard::rank(tallies);
  GC->MstopAll = true;
  engine::Random random = engine::Random::from_clock();
  nextlevel = scoreboard::draw_next_map(int(tallies.size()), Headless, random);
  if (D) D->set_value_without_notify(nextlevel);
  NewLevel = std::string(scoreboard::map_scene(nextlevel));
  THEmax = next_map_players(nextlevel, Headless, engine().prefs().get_int(keys::MaxPlayers),
                            lobby::server_settings(engine()));
  engine::log_info("The match is over: next " + NewLevel);
  ServerEndNow(board.names, board.kills, board.deaths, board.accuracy, board.hits, board.score, nextlevel);
  invoke_repeating("ServerEndCountdownToStart", 1, 1);
}

// The host picked another map in the end panel's drop-down.
void PlayerMultiplayer::ServerChangeLevel(int d) {
  if (!is_server()) return;
  nextlevel = std::clamp(d, 0, int(scoreboard::kMaps.size()) - 1);
  NewLevel = std::string(scoreboard::map_scene(nextlevel));
  THEmax = scoreboard::capped_players(nextlevel, engine().prefs().get_int(keys::MaxPlayers));
}

// Once a second after the match: the countdown on every peer, and at 0 every peer moves to
// the next map with its bots and player cap.
void PlayerMultiplayer::ServerEndCountdownToStart() {
  if (D && D->value() != nextlevel) ServerChangeLevel(D->value());
  timeleft -= 1;
  if (D) D->set_value_without_notify(nextlevel);
  engine::net::client_call(*this, "RpcUpdateServerEnd", timeleft, nextlevel);
  if (timeleft > 0) return;
  cancel_invoke("ServerEndCountdownToStart");
  auto& store = engine().prefs();
  if (NewLevel.empty()) NewLevel = std::string(scoreboard::map_scene(nextlevel));
  store.set_int(keys::MaxBots, scoreboard::bot_target(THEmax, store.get_int(keys::AMaxBots)));
  auto* manager = engine::net::NetworkManager::find(engine());
  if (!manager) {
    engine().scenes().load(NewLevel);
    return;
  }
  manager->max_connections = THEmax;
  manager->server_change_scene(NewLevel);
}

void PlayerMultiplayer::ServerEndNow(std::vector<std::string> players, std::vector<int> kills, std::vector<int> deaths,
                                     std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score,
                                     int NextLevel) {
  if (!is_local_player()) return;
  engine::net::client_call(*this, "RpcEnd", players, kills, deaths, accuracy, hits, score, NextLevel);
}

void PlayerMultiplayer::RpcUpdateServerEnd(int timeL, int nextLevel) {
  if (D) {
    D->set_value_without_notify(nextLevel);
    D->set_interactable(is_server());  // only the host picks the next map
  }
  if (!GC) GC = find_game_control(engine());
  if (auto* ui = GC ? dynamic_cast<UI*>(GC->UI.get()) : nullptr) ui->UpdateServerEnd(timeL, nextLevel);
}

// Shows the scoreboard; this client's own row is the one with its filtered name.
void PlayerMultiplayer::RpcEnd(std::vector<std::string> players, std::vector<int> kills, std::vector<int> deaths,
                               std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int) {
  if (is_server() && Headless) return;
  if (!GC) GC = find_game_control(engine());
  Player* local = GC ? GC->playerScript.get() : nullptr;
  if (local) local->Active = false;
  const std::string own = local ? participant_name(local->game_object().name()) : std::string();
  int playerpos = -1;
  for (std::size_t i = 0; i < players.size(); ++i) {
    players[i] = CC.CensorText(players[i], /*symbols=*/true);
    if (!own.empty() && players[i] == own) playerpos = int(i);
  }
  if (auto* ui = GC ? dynamic_cast<UI*>(GC->UI.get()) : nullptr)
    ui->MEndMatch(std::move(players), std::move(kills), std::move(deaths), std::move(accuracy), std::move(hits),
                  std::move(score), playerpos);
}

}  // namespace game
