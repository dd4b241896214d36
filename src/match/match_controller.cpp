#include "match/match_controller.h"

#include <array>
#include <limits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "engine/ops/server_figures.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/text_mesh.h"
#include "enemy/bot_companions.h"
#include "enemy/enemy.h"
#include "foundation/prefs/keys.h"
#include "level/game_control.h"
#include "level/match_seam.h"
#include "level/player.h"
#include "level/shot_credit.h"
#include "level/spawn_rotation.h"
#include "lobby/match_mode.h"
#include "match/match_rules.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Value;

namespace {

std::string bot_name(int number) { return "Bot_" + std::to_string(number); }

// The bot tank is the second of the connection manager's spawnable templates.
constexpr std::size_t kBotTemplateIndex = 1;

}  // namespace

// ---- joining the level controller ----------------------------------------------------------

void MatchController::on_create() {
  GC = game_object().get_component<GameControl>();
  if (!GC) GC = find_game_control(engine());
  if (GC) GC->set_match(this);
}

void MatchController::on_start() {
  if (!GC || !GC->M) return;
  match_started_at_ = engine().clock().time_since_level_load();
  invoke_repeating("ConsoleUpdate", kConsoleTickSeconds, kConsoleTickSeconds);
  invoke_repeating("ReportFigures", kConsoleTickSeconds, kConsoleTickSeconds);
  // A team match or one with power-ups: the server spawns its rules for every peer.
  MatchRules::start(engine(), lobby::stored_match_mode(engine().prefs()));
}

void MatchController::on_destroy() {
  if (figures_reported_) engine::ServerFigures::of(engine()).clear_match();
}

engine::net::NetworkManager* MatchController::manager() const { return GC ? GC->NetworkControl.get() : nullptr; }

bool MatchController::serving() const {
  const auto* m = manager();
  return m && m->is_server_active();
}

// The local tank's networked half; on a dedicated server, its placeholder player.
engine::Component* MatchController::local_networked_player() const {
  if (GC && GC->Player)
    if (engine::Component* c = GC->Player->get_component(kNetworkedPlayerClass)) return c;
  engine::Component* found = nullptr;
  game_object().scene()->for_each_object(
      [&](GameObject& object) {
        if (found || object.is_destroying()) return;
        const auto* id = object.get_component<engine::net::NetworkIdentity>();
        if (id && id->is_local_player()) found = object.get_component(kNetworkedPlayerClass);
      },
      /*include_inactive=*/false);
  return found;
}

// ---- participants --------------------------------------------------------------------------

std::vector<Handle<GameObject>> MatchController::AddPlayer(GameObject* NewTank) {
  if (!GC) return {};
  GC->Players.emplace_back(NewTank);
  return GC->Players;
}

bool MatchController::CheckName(std::string Name) {
  engine::log_info(Name);
  if (!GC) return true;
  // Compares what participant_name makes of each object's name, and passes over handles whose tank
  // is gone. False means the name is taken; without a controller every name counts as free.
  for (const Handle<GameObject>& p : GC->Players)
    if (p && participant_name(p->name()) == Name) return false;
  return true;
}

// ---- bots ----------------------------------------------------------------------------------

// Fills an empty place with the next bot, at the spawn point after the previous bot's.
void MatchController::SpawnBot() {
  if (!GC || GC->MstopAll) return;
  const int participants = int(GC->Players.size());
  if (GC->MaxBots <= 0 || participants >= GC->MaxBots + 1) return;
  if (GC->spawnPoints.empty()) return;  // a map without markers has no place for a bot
  auto* network = manager();
  const engine::Template* bot_tank = network && network->spawnable_templates.size() > kBotTemplateIndex
                                         ? network->spawnable_templates[kBotTemplateIndex].get()
                                         : nullptr;
  if (!bot_tank || !bot_tank->prototype().get_component<Enemy>()) {
    engine::log_error("The connection manager's second spawnable template is not a bot tank: no bot joins");
    return;
  }
  const int number = GC->BotNum + 1;
  engine::Transform* at = bot_spawn_point(number);
  if (!at) {
    engine::log_error("Spawn point of " + bot_name(number) + " is gone");
    return;
  }
  const std::string object_name = "Player " + bot_name(number);
  GameObject* bot = engine().scene().instantiate(bot_tank->prototype(), at->position(), at->rotation());
  if (!bot) return;
  GC->BotNum = number;
  bot->set_name(object_name);
  bot->transform().set_position(at->position());
  if (GameObject* tag = bot->find_child("NameTag"))
    if (auto* text = tag->get_component<engine::TextMesh>()) text->text = bot_name(number);
  network->spawn(*bot);
  bot->set_name(object_name);
  const std::array<Value, 3> identity{Value(0), Value(100), Value(bot_name(number))};
  if (auto* enemy = bot->get_component<Enemy>()) enemy->call("RecieveCommand", identity);
  if (auto* replica = bot->get_component<BotReplica>()) replica->UpdateBot(0, 100, bot_name(number));
}

// Bot n enters at the n-th marker after the first (counting round), or, when a tank stands on
// that one, at the next one nothing stands on: a bot never starts inside a player (who may
// have joined at that marker) or another bot. When every marker is taken, at its own.
engine::Transform* MatchController::bot_spawn_point(int number) const {
  const auto& points = GC->spawnPoints;
  const std::size_t own = std::size_t(number) % points.size();
  for (std::size_t k = 0; k < points.size(); ++k) {
    engine::Transform* p = points[(own + k) % points.size()].get();
    if (p && !tank_stands_near(engine().scene(), p->position())) return p;
  }
  return points[own].get();
}

// Lets the newest bot go while humans fill more places than the bots may take.
void MatchController::DespawnBot() {
  if (!GC) return;
  if (int(GC->Players.size()) <= GC->MaxBots + 1 || GC->BotNum <= 0) return;
  const std::string name = bot_name(GC->BotNum);
  const std::string line = name + " Disconnected";
  if (engine::Component* networked = local_networked_player()) {
    const std::array<Value, 1> args{Value(line)};
    networked->call("SendDatText", args);
  } else {
    ConsoleOut(line);  // no player of its own to tell the others through: the host's console only
  }
  GameObject* bot = engine().scene().find("Player " + name);
  GC->BotNum -= 1;
  if (!bot) return;
  if (auto* network = manager(); network && network->is_server_active()) network->unspawn(*bot);
  else engine::destroy(bot);
}

// ---- the shared console --------------------------------------------------------------------

void MatchController::ConsoleOut(std::string info) {
  if (!GC) return;
  if (!GC->Console)
    if (GameObject* out = engine().scene().resolve("Canvas/GameUI/ConsoleOut")) GC->Console = out->get_component<engine::Text>();
  if (info.empty() || !GC->Console) return;
  GC->locked = true;
  GC->Con.insert(GC->Con.begin(), std::move(info));
  GC->timeout.insert(GC->timeout.begin(), kConsoleLineTicks);
  GC->locked = false;
}

// Ages every line by a tick, drops the expired ones and shows the rest, newest on top.
void MatchController::ConsoleUpdate() {
  if (!GC) return;
  GC->remove.clear();
  if (GC->locked) return;
  std::string shown;
  for (std::size_t i = 0; i < GC->Con.size() && i < GC->timeout.size(); ++i) {
    // The count drops before the test: a line starting at 40 is still shown on its 40th tick, at
    // 0, and goes on the 41st. Indices are only collected here, because erasing would shift the
    // lines still to be visited.
    if (--GC->timeout[i] < 0) GC->remove.push_back(int(i));
    else shown += GC->Con[i] + "\n";
  }
  for (std::size_t k = 0; k < GC->remove.size(); ++k) {
    // The indices ascend, and each earlier erase has moved later lines down by one. For 2 and 3,
    // the first pass erases 2 and the second erases 3 - 1 = 2.
    const std::size_t at = std::size_t(GC->remove[k]) - k;
    if (at >= GC->timeout.size() || at >= GC->Con.size()) {
      engine::log_info("oh no " + std::to_string(GC->remove[k]) + "is not in con or remove at. Length: " +
                       std::to_string(GC->timeout.size()) + " and con: " + std::to_string(GC->Con.size()));
      continue;
    }
    GC->timeout.erase(GC->timeout.begin() + std::ptrdiff_t(at));
    GC->Con.erase(GC->Con.begin() + std::ptrdiff_t(at));
  }
  if (GC->Console) GC->Console->set_text(shown);
}

// ---- the local tank ------------------------------------------------------------------------

void MatchController::SetLocalPlayer(GameObject* SPlayer) {
  if (!GC || !SPlayer) return;
  GC->Player = SPlayer;
  GC->playerScript = SPlayer->get_component<Player>();
  GC->MainCamera = SPlayer->find_child("Main Camera");
  // Whole steps of turning: the stored 0..100 sensitivity in twentieths.
  const int turning = engine().prefs().get_int(keys::Sensitivity) / 20;
  if (GC->playerScript) {
    // The division was in integers: a stored 50 gives 2, and anything below 20 gives 0. The speed
    // is set before Activate.
    GC->playerScript->rotatespeed = float(turning);
    GC->playerScript->Activate();
  }
  if (GC->MainCamera) GC->MainCamera->set_active(true);
}

void MatchController::MPlayerDied(int lives) {
  if (!GC) return;
  GC->UIUpdate(false);
  // A count of 1 or less ends the game for this player; from 2 up, Die runs with a wait of 4. Both
  // routines are started by name on GC, not here.
  if (lives <= 1) {
    if (GC->CN) GC->CN->set_active(false);
    if (GC->UI && GC->UI->death_screen()) GC->UI->death_screen()->set_active(true);
    GC->start_routine("FinalDeath");
  } else {
    const std::array<Value, 1> wait{Value(4)};
    GC->start_routine("Die", wait);
  }
}

// Diagnostic only: it logs the tank's own test result and returns true whatever that says.
bool MatchController::GameCheck() {
  const std::string result = GC && GC->playerScript ? GC->playerScript->Test() : std::string("no local tank");
  engine::log_info("Player: " + result);
  return true;
}

// Leaves the match: a host stops its server, everyone stops the client, and the connection
// manager goes back to the lobby. A normal leave clears "Disconnect", so the lobby does not
// show its duplicate-name message.
engine::Routine MatchController::Disconnect() {
  co_await engine::wait_seconds(1);
  auto& store = engine().prefs();
  store.set_int(keys::Disconnect, 0);
  auto* network = manager();
  if (!network) co_return;
  const GameObject* local = GC ? GC->Player.get() : nullptr;
  const auto* identity = local ? local->get_component<engine::net::NetworkIdentity>() : nullptr;
  if (identity && identity->is_server()) network->stop_server();
  network->stop_client();
}

// ---- operators' metrics --------------------------------------------------------------------

double MatchController::match_seconds_left() const {
  if (!GC || GC->MstopAll) return 0;
  // Beyond 30 minutes the match has no clock.
  if (GC->MatchLength > 30) return std::numeric_limits<double>::infinity();
  const double elapsed = engine().clock().time_since_level_load() - match_started_at_;
  return std::max(0.0, GC->MatchLength * 60.0 - elapsed);
}

// Who plays and how long is left, for the server's /metrics; gone once the match is over.
void MatchController::ReportFigures() {
  if (!GC || !serving()) return;
  auto& figures = engine::ServerFigures::of(engine());
  if (GC->MstopAll) {
    if (figures_reported_) figures.clear_match();
    figures_reported_ = false;
    return;
  }
  engine::MatchFigures match;
  for (const Handle<GameObject>& p : GC->Players) {
    if (!p || p->is_destroying()) continue;
    if (p->tag() == "Player") ++match.players;  // bots carry the enemy tanks' tag
    else ++match.bots;
  }
  match.seconds_left = match_seconds_left();
  figures.report_match(match);
  figures_reported_ = true;
}

// These strings are the names that callers by name use, and ConsoleUpdate and ReportFigures are
// also scheduled by string in on_start. Renaming one means changing both sides.
void MatchController::describe(engine::ClassBuilder<MatchController>& c) {
  c.field("GC", &MatchController::GC)
      .op("AddPlayer", &MatchController::AddPlayer)
      .op("CheckName", &MatchController::CheckName)
      .op("SpawnBot", &MatchController::SpawnBot)
      .op("DespawnBot", &MatchController::DespawnBot)
      .op("ConsoleOut", &MatchController::ConsoleOut)
      .op("ConsoleUpdate", &MatchController::ConsoleUpdate)
      .op("SetLocalPlayer", &MatchController::SetLocalPlayer)
      .op("MPlayerDied", &MatchController::MPlayerDied)
      .op("GameCheck", &MatchController::GameCheck)
      .op("ReportFigures", &MatchController::ReportFigures)
      .routine("Disconnect", &MatchController::Disconnect);
}

}  // namespace game
