/*
 * Runs a networked player tank on each peer that holds a copy, and picks the copy's work by its
 * role: the server judges hits, falls and respawn protection, the owner sets up its camera and
 * sends its details, and the remaining copies follow. After set-up, on_frame drives the watchdog,
 * the match clock, the bolts and the fall checks. The server counts in the Local fields and
 * assigns the result to the replicated ones, which the owner compares with its Old fields to see
 * what is new. The host's own tank also carries the match's schedule: bots, status updates and the
 * advertisement.
 */
#include "match/player_multiplayer.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/scene.h"
#include "engine/math/rounding.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/physics/rigidbody.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/camera.h"
#include "foundation/prefs/keys.h"
#include "hud/ui.h"
#include "level/cameras.h"
#include "level/game_control.h"
#include "level/name_tag.h"
#include "level/player.h"
#include "level/shot_credit.h"
#include "level/spawn_point.h"
#include "lobby/advertisement.h"

namespace game {

using engine::GameObject;
using engine::Vec3;

namespace {

// Clients put every player tank on this layer (the scene's physics settings say what it meets).
constexpr int kClientTankLayer = 15;
// A tank below this height fell out of the world.
constexpr float kFallHeight = -15;
// The server's protection after a death: no fall checks for this long.
constexpr double kRespawnProtection = 5;
// A point the library spawned a player at lies this close to it.
constexpr float kSpawnPointReach = 5;
// How long a full health bar of 100 is, divided into.
constexpr float kHealthBarScale = 30.1f;

// Works on degrees counted from 0 up to 360, where 350 is a slight tilt the other way. So 10 and
// 350 are upright enough and 120 is fallen; the limits 89 and 300 themselves do not count as
// fallen.
bool lies_on_its_side(float angle) { return angle > 89 && angle < 300; }

}  // namespace

// May be null. The helpers below then answer false, or kNoOwner, so a tank without an identity has
// no role and belongs to nobody.
engine::net::NetworkIdentity* PlayerMultiplayer::identity() const {
  return game_object().get_component<engine::net::NetworkIdentity>();
}
bool PlayerMultiplayer::is_server() const {
  const auto* id = identity();
  return id && id->is_server();
}
bool PlayerMultiplayer::is_local_player() const {
  const auto* id = identity();
  return id && id->is_local_player();
}
int PlayerMultiplayer::owner() const {
  const auto* id = identity();
  return id ? id->owner() : engine::net::NetworkIdentity::kNoOwner;
}

// ---- start-up -----------------------------------------------------------------------------

void PlayerMultiplayer::on_start() {
  // Runs on every copy of the tank, whatever its role; the role tests further down decide what
  // each one does. A host's own tank is both server and local player and passes both kinds of
  // test.
  auto& store = engine().prefs();
  Headless = store.get_int(keys::Server) == 1;
  GC = find_game_control(engine());
  PlayerScript = game_object().get_component<Player>();
  if (PlayerScript) PlayerScript->MultiplayerSetup();
  Sound = game_object().get_component<engine::AudioSource>();
  PlayerName = game_object().find_child("NameTag");
  HealthBar = game_object().find_child("HealthBar");
  if (GameObject* list = engine().scene().resolve("Canvas/MultiplayerEnd/LevelSelect")) D = list->get_component<engine::Dropdown>();

  if (is_local_player()) {
    // A player does not see its own tag and bar.
    if (PlayerName) PlayerName->set_active(false);
    if (HealthBar) HealthBar->set_active(false);
    // A host skips this, as the command is meant for a server on another machine.
    if (!is_server())
      engine::net::command(*this, "CmdStatsIn", store.get_string(keys::Username), store.get_int(keys::Bolts),
                           store.get_int(keys::Points), store.get_int(keys::Quality));
  } else if (is_server()) {
    invoke("TimeoutDisconnect", kNameTimeout);  // a client's name must be accepted in time
  }
  // Both tests are needed: the server holds a copy of every player's tank, and without the second
  // one each of them would start its own bots and broadcasts.
  if (is_server() && is_local_player()) start_host_schedule();

  // Only the copy that steers a tank simulates it; every other copy follows the poses it
  // is sent (or, on the server, its owner's reports) and keeps its trigger volume.
  if (!is_local_player())
    if (auto* body = game_object().get_component<engine::Rigidbody>()) body->set_is_kinematic(true);

  if (!is_server()) {
    game_object().set_layer(kClientTankLayer);
    return;
  }
  // From here on only the server is left; the spawn points and the match clock are its business.
  note_spawn_point();
  // A length above 30 starts no clock, so such a match is not ended by time. timerM counts
  // minutes, which step_clock takes down.
  if (GC && GC->MatchLength <= 30) {
    timerOn = true;
    timerM = GC->MatchLength;
  }
}

void PlayerMultiplayer::start_host_schedule() {
  // The map's name comes from the manager's online scene, or from the scene now running when that
  // is empty.
  if (const auto* manager = engine::net::NetworkManager::find(engine()))
    Scene = lobby::map_name_of_scene(manager->online_scene.empty() ? engine().scene().name() : manager->online_scene);
  // The first number is the delay and the second the interval, in seconds: bots are added at 3,
  // 13, 23 and taken out at 20, 33, 46. The strings must match the op names registered in
  // describe.
  invoke_repeating("SpawnBot", 3, 10);
  invoke_repeating("DeSpawnBot", 20, 13);
  invoke_repeating("SendBroadcast", 0.3, 0.6);
}

// The point the library spawned this player at counts as recently used.
void PlayerMultiplayer::note_spawn_point() {
  if (!GC) return;
  // The list is filled by the first tank that finds it empty and shared through GC after that.
  if (GC->spawnPoints.empty())
    for (SpawnPoint* sp : engine().scene().find_components<SpawnPoint>()) GC->spawnPoints.emplace_back(&sp->transform());
  const Vec3 here = transform().position();
  for (const auto& point : GC->spawnPoints) {
    // The first point nearer than 5 that is not yet marked is taken, and the search ends there. A
    // near point that is already marked is passed over, so one tank adds at most one entry and no
    // point is listed twice.
    if (!point || (point->position() - here).length() >= kSpawnPointReach) continue;
    bool recent = false;
    for (const auto& r : GC->RecentSpawns) recent = recent || r.get() == point.get();
    if (recent) continue;
    GC->RecentSpawns.push_back(point);
    return;
  }
}

// ---- becoming the local player ------------------------------------------------------------

void PlayerMultiplayer::OnStartLocalPlayer() {
  auto& store = engine().prefs();
  Headless = store.get_int(keys::Server) == 1;
  ServerName = store.get_string(keys::ServerName);
  // The controller and the tank's script are looked up here as well as in on_start, so this set-up
  // does not depend on which of the two runs first.
  GC = find_game_control(engine());
  PlayerScript = game_object().get_component<Player>();
  // The Server preference counts only on a machine that really is the server; a client with it set
  // still gets an ordinary tank.
  if (is_server() && Headless) set_up_headless_placeholder();
  else set_up_local_player();
}

void PlayerMultiplayer::set_up_local_player() {
  Name = engine().prefs().get_string(keys::Username);
  if (GC) {
    GC->MName = Name + "WAIT";  // until the server accepts the name
    TankColour = GC->MColour;
  }
  // The status updates go out from the host's own tank only. Clients measure the server's silence
  // by them, so the headless placeholder sends them too.
  if (is_server()) invoke_repeating("SendUpdate", 0.2, 0.5);
  if (PlayerScript) {
    PlayerScript->set_enabled(true);
    // The controller is pointed at this tank's script; on a client the other tanks' copies never
    // reach this code.
    if (GC) GC->playerScript = PlayerScript;
  }
  if (GameObject* anchor = game_object().find_child("Main Camera")) {
    anchor->set_active(true);
    // The camera is a separate object that follows the anchor inside the tank, so it has to be
    // given the anchor of the new tank.
    if (GC && GC->TheCamera)
      if (auto* follow = GC->TheCamera->game_object().get_component<SmoothCamera>()) follow->SetupCamera(&anchor->transform());
  }
  engine::net::command(*this, "CmdUpdateCostume", Name, TankColour);  // the server announces the join
}

// A dedicated server's own player: out of the way, out of the match, invisible.
void PlayerMultiplayer::set_up_headless_placeholder() {
  // Physics and collisions are taken off the body before it is moved far away. At a height of 999
  // it also stays clear of the fall check.
  if (auto* body = game_object().get_component<engine::Rigidbody>()) {
    body->set_is_kinematic(true);
    body->set_detect_collisions(false);
  }
  transform().set_position(Vec3(999, 999, 999));
  invoke_repeating("SendUpdate", 0.2, 0.5);
  if (PlayerScript) {
    PlayerScript->set_enabled(true);
    if (GC) GC->playerScript = PlayerScript;
  }
  if (GameObject* anchor = game_object().find_child("Main Camera")) anchor->set_active(false);
  if (GC && GC->TheCamera) GC->TheCamera->set_enabled(true);
  game_object().set_name("SERVER");
  // The script stays enabled and linked to the controller, but is marked inactive and its model is
  // hidden, so the placeholder takes no part in play.
  if (PlayerScript) {
    PlayerScript->Active = false;
    PlayerScript->disablemodel();
  }
  if (GC && GC->CN) GC->CN->set_active(false);
}

// ---- every frame --------------------------------------------------------------------------

void PlayerMultiplayer::on_frame() {
  const float dt = float(engine().clock().frame_time());
  // The time step is a frame's length in seconds; the watchdog and the clock both add it up.
  step_watchdog(dt);
  // Only the host's own tank runs the clock. The other tanks on the server have timerOn set as
  // well, and each would otherwise end the match itself.
  if (is_server() && is_local_player() && timerOn) step_clock(dt);
  if (is_local_player()) pay_bolts();
  face_camera();
  // LocalHealth remembers the last value shown, so the screens are refreshed only when the
  // replicated health has changed.
  if (LocalHealth != Health.get() && GC) {
    LocalHealth = Health.get();
    GC->UIUpdate(false);
  }
  if (!is_server()) return;
  // Reached for every tank the server holds, not just its own.
  check_falls();
  if (is_local_player()) drop_empty_entry();
}

// A client leaves once the server's status updates have stopped for 4 s (once: the
// routine takes it back to the lobby).
void PlayerMultiplayer::step_watchdog(float dt) {
  // Counts only once timestuck is above 0. At 0 the watchdog rests, so a client is not thrown out
  // before the count has been started.
  if (timestuck > 0) timestuck += dt;
  // The bar is refreshed by the server's word; while the server is quiet it counts the seconds
  // here.
  const engine::net::NetworkManager* network = GC ? GC->NetworkControl.get() : nullptr;
  // Cut to whole seconds, so a long silence refreshes the bar about once a second and not every
  // frame.
  const int quiet = network && is_local_player() ? int(network->server_quiet_seconds()) : 0;
  if (quiet != quiet_shown_) {
    quiet_shown_ = quiet;
    GC->UIUpdate(false);
  }
  if (timestuck > kStatusTimeout && !is_server() && !disconnect_started_ && GC) {
    // Set before the routine starts; timestuck stays over the limit in the next frames and would
    // start it again.
    disconnect_started_ = true;
    engine::log_info("No word from the server for " + std::to_string(int(kStatusTimeout)) + " s: leaving the match");
    GC->start_match_routine("Disconnect");
  }
}

void PlayerMultiplayer::step_clock(float dt) {
  // The remainder is carried over, so ticks do not drift with the frame rate. At most one second
  // is taken per frame; after a long frame sec stays negative and the following frames catch up.
  sec -= dt;
  if (sec >= 0) return;
  sec += 1;
  if (--timerS >= 0) return;
  // From 1:00 the next tick gives 0:59. Sixty ticks later the minutes fall to -1, which ends the
  // match.
  --timerM;
  timerS = 59;
  if (timerM < 0 && timerOn) {
    // Cleared before EndServer, so the clock cannot end the match twice.
    timerOn = false;
    EndServer();
    timerM = 0;
    timerS = 0;
  }
}

// Each new hit pays a bolt; a change of kills pays 4 more, but only alongside new hits.
void PlayerMultiplayer::pay_bolts() {
  if (Hits.get() == OldHits || !GC) return;
  // With OldHits at 3, Hits at 5 and a new kill, this pays 2 and then 4, so 6 bolts. Two kills
  // seen at once still pay 4 together. A kill that arrives without a hit stays pending, because
  // OldKills is not moved until the next hit.
  GC->Bolts = engine::saturating_add(GC->Bolts, Hits.get() - OldHits);
  OldHits = Hits.get();
  if (Kills.get() != OldKills) {
    GC->Bolts = engine::saturating_add(GC->Bolts, 4);
    OldKills = Kills.get();
  }
  if (GC->UI) GC->UI->NewBolts();
}

void PlayerMultiplayer::face_camera() {
  const engine::Camera* camera = engine::Camera::main(engine());
  if (!camera) return;
  const engine::Quat facing = camera->transform().rotation();
  if (PlayerName) game::show_name_tag(PlayerName->transform(), *camera);
  if (HealthBar) {
    HealthBar->transform().set_rotation(facing);
    // The bar's length follows health: 100 gives about 3.32 and 50 about 1.66.
    HealthBar->transform().set_local_scale(Vec3(float(Health.get()) / kHealthBarScale, 0.2f, 0.2f));
  }
}

// The server decides when a tank fell out of the world or lies on its side or roof.
void PlayerMultiplayer::check_falls() {
  // Dying is set before Die is called, so the same fall is not punished again in the next frame.
  // WaitToRespawn clears it.
  if (!PlayerScript || PlayerScript->Dying) return;
  if (transform().position().y < kFallHeight) {
    PlayerScript->Dying = true;
    server_text(game_object().name() + " did something REALLY stupid");
    Die();
    return;
  }
  // Comes after the height check on purpose of order: a tank that drops out of the world is
  // brought back even when the match has stopped, while one lying on its side is then left alone.
  if (GC && GC->MstopAll) return;
  const Vec3 e = transform().euler_angles();
  if (lies_on_its_side(e.x) || lies_on_its_side(e.z)) {
    PlayerScript->Dying = true;
    server_text(game_object().name() + " fell over");
    Die();
  }
}

// Destroyed participants leave empty entries; the host takes out one a frame.
void PlayerMultiplayer::drop_empty_entry() {
  if (!GC) return;
  auto& players = GC->Players;
  // Searches from the back for the last empty entry. A reverse iterator's base points one element
  // further on, so std::next is needed to erase the entry itself. The erase invalidates the
  // iterators, hence the break.
  for (auto it = players.rbegin(); it != players.rend(); ++it) {
    if (*it) continue;
    players.erase(std::next(it).base());
    break;
  }
  // Counted after the removal. The cast yields null when the screens are of another type, and the
  // count is then dropped.
  if (auto* ui = dynamic_cast<UI*>(GC->UI.get())) ui->TotalPlayers = int(players.size());
}

// ---- damage -------------------------------------------------------------------------------

bool PlayerMultiplayer::Hit(std::string whit) {
  // Each hit takes 10, so the tenth one on a full tank destroys it. The return value is true for
  // that hit only, which lets the caller tell a kill from a plain hit.
  Health = Health.get() - 10;
  if (Health.get() > 0) {
    engine::net::client_call(*this, "RpcJustExplode");
    return false;
  }
  server_text(whit + " eliminated " + participant_name(game_object().name()));
  LocalDied = engine::saturating_add(LocalDied, 1);
  Died = LocalDied;
  if (PlayerScript) PlayerScript->Dying = true;
  // Refilled at once, not when the tank reappears, so the next life starts at 100.
  Health = 100;
  // The jump is allowed before the owner is told to explode, so its move to a spawn point does not
  // arrive ahead of the permission.
  expect_respawn();
  engine::net::client_call(*this, "RpcExplode", Lives.get());
  start_routine(WaitToRespawn());
  return true;
}

// A death without a shooter: it explodes and respawns like a fatal hit, but leaves the Died count
// alone. The caller sets Dying first, as check_falls does.
void PlayerMultiplayer::Die() {
  start_routine(WaitToRespawn());
  Health = 100;
  expect_respawn();
  engine::net::client_call(*this, "RpcExplode", Lives.get());
}

// The owner puts its destroyed tank back at a spawn point: the server lets it jump there.
void PlayerMultiplayer::expect_respawn() {
  if (auto* pose = game_object().get_component<engine::net::NetworkPose>()) pose->allow_jump_to_start = true;
}

// The five seconds run from the death itself. A tank still on its side when they are over is
// caught by the next fall check.
engine::Routine PlayerMultiplayer::WaitToRespawn() {
  co_await engine::wait_seconds(kRespawnProtection);
  if (PlayerScript) PlayerScript->Dying = false;
}

// Called on the server by MultiplayerShoot for each human shot it accepts. LocalShots does the
// counting and Shots carries the result to the clients.
void PlayerMultiplayer::AddShot() {
  LocalShots = engine::saturating_add(LocalShots, 1);
  Shots = LocalShots;
}
// The owner's pay_bolts sees the replicated value rise and pays for the difference.
void PlayerMultiplayer::AddHit() {
  LocalHits = engine::saturating_add(LocalHits, 1);
  Hits = LocalHits;
}
void PlayerMultiplayer::AddKill() {
  LocalKills = engine::saturating_add(LocalKills, 1);
  Kills = LocalKills;
}

// ---- the server's own object: status, bots -------------------------------------------------

void PlayerMultiplayer::TimeoutDisconnect() {
  // Scheduled by on_start for tanks of remote players. Once the connection is marked as successful
  // the timer runs out without effect.
  if (SuccesfullyConnected) return;
  if (auto* manager = engine::net::NetworkManager::find(engine())) manager->disconnect(owner());
  engine::log_info("disconnected");
}

void PlayerMultiplayer::SendUpdate() {
  if (!GC) return;
  const auto* manager = engine::net::NetworkManager::find(engine());
  std::vector<int> latencies;
  std::vector<std::string> names;
  for (const auto& entry : GC->Players) {
    // Bots and destroyed entries are left out of the two lists, though the total sent below is the
    // size of the whole participant list.
    if (!entry || !entry->compare_tag("Player")) continue;
    names.push_back(entry->name());
    if (entry.get() == &game_object()) {
      // Names and latencies are matched by position, so each name needs exactly one number: -1
      // marks the sender's own tank, and 0 stands in when no connection can be looked up.
      latencies.push_back(-1);
      continue;
    }
    const auto* id = entry->get_component<engine::net::NetworkIdentity>();
    latencies.push_back(manager && id ? manager->round_trip_ms(id->owner()) : 0);
  }
  engine::net::client_call(*this, "RpcStatusUpdate", latencies, names, int(GC->Players.size()), GC->MaxPlayers,
                           timerM, timerS);
}

void PlayerMultiplayer::SpawnBot() {
  // The controller is called by name. Its removal call is spelled "DespawnBot", unlike the op
  // "DeSpawnBot" registered here, so the two strings are not interchangeable.
  if (GC) GC->call_match("SpawnBot");
}

void PlayerMultiplayer::DeSpawnBot() {
  if (GC) GC->call_match("DespawnBot");
}

// ---- registration -------------------------------------------------------------------------

void PlayerMultiplayer::describe(engine::ClassBuilder<PlayerMultiplayer>& c) {
  using namespace player_calls;
  // Fields marked replicated are the ones the server's copy sends to the others; plain fields stay
  // on their own machine. Both ends must agree on the call identifiers, so a changed identifier or
  // parameter list affects every peer.
  c.field("PlayerScript", &PlayerMultiplayer::PlayerScript)
      .field("GC", &PlayerMultiplayer::GC)
      .field("Name", &PlayerMultiplayer::Name)
      .field("ServerName", &PlayerMultiplayer::ServerName)
      .field("TankColour", &PlayerMultiplayer::TankColour)
      .field("PlayerName", &PlayerMultiplayer::PlayerName)
      .field("HealthBar", &PlayerMultiplayer::HealthBar)
      .field("D", &PlayerMultiplayer::D)
      .field("Scene", &PlayerMultiplayer::Scene)
      .field("Sound", &PlayerMultiplayer::Sound)
      .field("LocalHealth", &PlayerMultiplayer::LocalHealth)
      .replicated("Health", &PlayerMultiplayer::Health)
      .replicated("Lives", &PlayerMultiplayer::Lives)
      .replicated("Died", &PlayerMultiplayer::Died)
      .replicated("Shots", &PlayerMultiplayer::Shots)
      .replicated("Hits", &PlayerMultiplayer::Hits)
      .replicated("Kills", &PlayerMultiplayer::Kills)
      .field("OldHits", &PlayerMultiplayer::OldHits)
      .field("OldKills", &PlayerMultiplayer::OldKills)
      .field("LocalHits", &PlayerMultiplayer::LocalHits)
      .field("LocalShots", &PlayerMultiplayer::LocalShots)
      .field("LocalDied", &PlayerMultiplayer::LocalDied)
      .field("LocalKills", &PlayerMultiplayer::LocalKills)
      .field("timerM", &PlayerMultiplayer::timerM)
      .field("timerS", &PlayerMultiplayer::timerS)
      .field("timestuck", &PlayerMultiplayer::timestuck)
      .field("sec", &PlayerMultiplayer::sec)
      .field("timerOn", &PlayerMultiplayer::timerOn)
      .field("Headless", &PlayerMultiplayer::Headless)
      .field("SuccesfullyConnected", &PlayerMultiplayer::SuccesfullyConnected)
      .field("nextlevel", &PlayerMultiplayer::nextlevel)
      .field("timeleft", &PlayerMultiplayer::timeleft)
      .field("NewLevel", &PlayerMultiplayer::NewLevel)
      .field("THEmax", &PlayerMultiplayer::THEmax)
      // The calls, in the order of their identifiers' table. Console lines travel apart from
      // the other calls, and the status, sent whole twice a second, only needs its newest.
      .command("CmdLeave", &PlayerMultiplayer::CmdLeave, {.id = kCmdLeave})
      .command("Cmdtext", &PlayerMultiplayer::Cmdtext, {.id = kCmdtext, .channel = engine::call_channel::kConsole})
      .command("CmdStatsIn", &PlayerMultiplayer::CmdStatsIn, {.id = kCmdStatsIn})
      .command("CmdUpdateCostume", &PlayerMultiplayer::CmdUpdateCostume, {.id = kCmdUpdateCostume})
      .client_call("RpcUpdateServerEnd", &PlayerMultiplayer::RpcUpdateServerEnd, {.id = kRpcUpdateServerEnd})
      .client_call("RpcEnd", &PlayerMultiplayer::RpcEnd, {.id = kRpcEnd})
      .client_call("Rpctextb", &PlayerMultiplayer::Rpctextb, {.id = kRpctextb, .channel = engine::call_channel::kConsole})
      .client_call("RpcRemove", &PlayerMultiplayer::RpcRemove, {.id = kRpcRemove})
      .client_call("RpcUpdateCostume", &PlayerMultiplayer::RpcUpdateCostume, {.id = kRpcUpdateCostume})
      .client_call("RpcExplode", &PlayerMultiplayer::RpcExplode, {.id = kRpcExplode})
      .client_call("RpcJustExplode", &PlayerMultiplayer::RpcJustExplode, {.id = kRpcJustExplode})
      .client_call("RpcStatusUpdate", &PlayerMultiplayer::RpcStatusUpdate,
                   {.id = kRpcStatusUpdate, .channel = engine::call_channel::kLatest})
      .op("OnStartLocalPlayer", &PlayerMultiplayer::OnStartLocalPlayer)
      .op("Hit", &PlayerMultiplayer::Hit)
      .op("Die", &PlayerMultiplayer::Die)
      .op("TimeoutDisconnect", &PlayerMultiplayer::TimeoutDisconnect)
      .op("ServerSendCostume", &PlayerMultiplayer::ServerSendCostume)
      .op("SendUpdate", &PlayerMultiplayer::SendUpdate)
      .op("SpawnBot", &PlayerMultiplayer::SpawnBot)
      .op("DeSpawnBot", &PlayerMultiplayer::DeSpawnBot)
      .op("SendBroadcast", &PlayerMultiplayer::SendBroadcast)
      .op("AddShot", &PlayerMultiplayer::AddShot)
      .op("AddHit", &PlayerMultiplayer::AddHit)
      .op("AddKill", &PlayerMultiplayer::AddKill)
      .op("SendDatText", &PlayerMultiplayer::SendDatText)
      .op("textout", &PlayerMultiplayer::textout)
      .op("IDisconnected", &PlayerMultiplayer::IDisconnected)
      .op("EndServer", &PlayerMultiplayer::EndServer)
      .op("ServerEndNow", &PlayerMultiplayer::ServerEndNow)
      .op("ServerChangeLevel", &PlayerMultiplayer::ServerChangeLevel)
      .op("ServerEndCountdownToStart", &PlayerMultiplayer::ServerEndCountdownToStart)
      .routine("WaitToRespawn", &PlayerMultiplayer::WaitToRespawn);
}

}  // namespace game
