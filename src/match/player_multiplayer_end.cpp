// The host's own player object tells the local network about its match, and ends the
// match when the clock runs out: the scoreboard to every client, the countdown, the next map.
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/field_traits.h"
#include "engine/core/registry.h"
#include "engine/net/network_manager.h"
#include "hud/ui.h"
#include "level/game_control.h"
#include "level/player.h"
#include "lobby/advertisement_sender.h"
#include "level/shot_credit.h"
#include "match/player_multiplayer.h"

namespace game {

namespace {
template <class T>
engine::Value column(const std::vector<T>& values) {
  return engine::FieldTraits<std::vector<T>>::to_value(values);
}
}  // namespace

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

void PlayerMultiplayer::EndServer() {
  if (GC) GC->MstopAll = true;
  engine::log_info("The match is over");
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
  if (GC && GC->UI) engine::call_operation(*GC->UI, "UpdateServerEnd", std::array{engine::Value(timeL), engine::Value(nextLevel)});
}

// Shows the scoreboard; this client's own row is the one with its filtered name.
void PlayerMultiplayer::RpcEnd(std::vector<std::string> players, std::vector<int> kills, std::vector<int> deaths,
                               std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int) {
  if (is_server() && Headless) return;
  if (!GC) GC = find_game_control();
  Player* local = GC ? GC->playerScript.get() : nullptr;
  if (local) local->Active = false;
  const std::string own = local ? participant_name(local->game_object().name()) : std::string();
  int playerpos = -1;
  for (std::size_t i = 0; i < players.size(); ++i) {
    players[i] = CC.CensorText(players[i], /*symbols=*/true);
    if (!own.empty() && players[i] == own) playerpos = int(i);
  }
  if (!GC || !GC->UI) return;
  engine::call_operation(*GC->UI, "MEndMatch",
                         std::array{column(players), column(kills),
                                    column(deaths), column(accuracy),
                                    column(hits), column(score),
                                    engine::Value(playerpos)});
}

}  // namespace game
