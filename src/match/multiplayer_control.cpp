/*
 * Drives a multiplayer level from the loading screen through play, death and respawn to the finish
 * screen and the way out. The first frame chooses between an intro camera and an immediate start;
 * StartGame then ends the intro and stamps StartTime, which FinishScreen subtracts to get the
 * length of the run. Points, cogs, lives and kills are plain fields, and the methods that change
 * them during play push the numbers to the screens through UIUpdate. Waits are written as
 * routines, so the frame loop goes on meanwhile. Links such as UI, CN and playerScript are tested
 * before use, so an unset one skips its step instead of stopping the flow.
 */
#include "match/multiplayer_control.h"

#include <array>

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/input/input.h"
#include "engine/math/rounding.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/blur_effect.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "foundation/prefs/keys.h"
#include "foundation/quality/quality_presets.h"
#include "level/cameras.h"
#include "level/level_lookup.h"
#include "level/match_seam.h"
#include "level/player.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Value;

namespace {
// The LAN advertiser of the lobby, by its class name (the match does not build on the lobby).
constexpr std::string_view kAdvertiserClass = "LanAdvertiser";
}  // namespace

// ---- start-up and the frame ----------------------------------------------------------------

void MultiplayerControl::on_start() {
  // Puts the clock back to normal speed and gives the level three lives. Points, cogs and kills
  // are not reset here; they keep the values the component came with.
  engine().clock().set_time_scale(1);
  lives = 3;
  TotalEnemys = 0;
  GameObject* network = game_object().scene()->find_path("/NetworkManager");
  // Stays empty in a scene without a network manager: UIUpdate then reports 0 players, and
  // QuitGame returns after dealing with the advertiser.
  NetworkControl = network ? network->get_component<engine::net::NetworkManager>() : nullptr;
  // The advertiser beside this controller sends the match's advertisement while it serves.
  if (engine::Component* ad = advertiser()) ad->set_enabled(true);
}

void MultiplayerControl::on_frame() {
  auto* input = engine().system<engine::Input>();
  // Must stay above the HasStarted return, or Escape would open the menu in the first frame only.
  if (input && input->get_key_down(engine::Key::Escape) && UI) UI->MenuOpen();
  if (HasStarted) return;
  if (IntroEnabled) {
    // The intro camera made by StartEndLoad takes over the view, so the player's own camera goes
    // off first.
    if (MainCamera) MainCamera->set_active(false);
    start_routine(StartEndLoad());
  } else if (UI) {
    UI->BeginGame();
  }
  show_controls(false);
  HasStarted = true;
}

// Looked up afresh at each call; null means this object carries no advertiser.
engine::Component* MultiplayerControl::advertiser() const { return game_object().get_component(kAdvertiserClass); }

// Null while Player is unset or its tank has no such component, in which case UIUpdate falls back
// to a health of 100.
engine::Component* MultiplayerControl::networked_player() const {
  return Player ? Player->get_component(kNetworkedPlayerClass) : nullptr;
}

void MultiplayerControl::show_controls(bool shown) {
  if (CN) CN->set_active(shown);
}

void MultiplayerControl::show_death_screen(bool shown) {
  if (UI && UI->death_screen()) UI->death_screen()->set_active(shown);
}

// Leaves the loading screen up for a second, then builds the intro camera in code. Its object is
// kept in IntroCameraOb because StartGame destroys it through that handle.
engine::Routine MultiplayerControl::StartEndLoad() {
  co_await engine::wait_seconds(1);
  if (UI) UI->CloseLoad();
  GameObject* camera_object = game_object().scene()->create_object("Intro Camera");
  IntroCameraOb = camera_object;
  camera_object->add_component<engine::Camera>();
  IntroCamera = camera_object->add_component<engine::Animation>();
  // The clip is added and played under the same name; the two strings must agree or nothing plays.
  if (IntroCamera && Intro) IntroCamera->add_clip(Intro, "Default");
  if (IntroCamera) IntroCamera->play("Default");
}

// ---- participants and the local tank -------------------------------------------------------

std::vector<Handle<GameObject>> MultiplayerControl::AddPlayer(GameObject* NewTank) {
  // Replaces the list with a copy one entry longer and returns that copy. Nothing is filtered: a
  // tank added twice is listed twice, and a null one becomes an empty entry, which CheckName
  // passes over.
  std::vector<Handle<GameObject>> grown = Players;
  grown.emplace_back(NewTank);
  Players = grown;
  return grown;
}

// True means the name is free. Whole object names are compared, so with "Player Bot_1" in the
// list, "Bot_1" still counts as free.
bool MultiplayerControl::CheckName(std::string name) {
  for (const Handle<GameObject>& p : Players)
    if (p && p->name() == name) return false;
  return true;
}

void MultiplayerControl::SetLocalPlayer(GameObject* SPlayer) {
  // A null tank leaves the earlier links as they were.
  if (!SPlayer) return;
  Player = SPlayer;
  playerScript = SPlayer->get_component<game::Player>();
  MainCamera = SPlayer->find_child("Main Camera");
  // Whole-number division: a stored sensitivity of 60 gives a turning speed of 3.
  const int turning = engine().prefs().get_int(keys::Sensitivity) / 20;
  if (playerScript) {
    playerScript->rotatespeed = float(turning);
    playerScript->Activate();
  }
  if (MainCamera) MainCamera->set_active(true);
  engine::log_info("Activate");
}

void MultiplayerControl::PlayerShoot() {
  if (playerScript) playerScript->Shoot();
}

// ---- play ----------------------------------------------------------------------------------

void MultiplayerControl::StartGame() {
  show_controls(true);
  if (IntroEnabled && IntroCameraOb) engine::destroy(IntroCameraOb.get());
  // The run is timed from here, so the loading screen and the intro do not count towards the
  // level's record.
  StartTime = float(engine().clock().time_since_level_load());
  UIUpdate(false);
  show_controls(false);
  show_controls(true);
  for (EnemyTank* e : GetEnemyTanks()) e->Active = true;
}

// Callers change their fields first and call this last, since it sends the whole set at once. The
// cog argument is the count only when AddCog is true: with 3 cogs held, GetCog sends 3 and
// EnemyDied sends 0.
void MultiplayerControl::UIUpdate(bool AddCog) {
  if (!UI) return;
  int health = 100;
  // Health is read by its registered field name, so this code needs no knowledge of the networked
  // player's type. A missing field or a value that is no whole number leaves the 100.
  if (engine::Component* pm = networked_player())
    if (const auto v = engine::get_field(*pm, "Health"))
      if (const auto h = v->as_int()) health = *h;
  const int players = NetworkControl ? NetworkControl->connection_count() : 0;
  UI->UIUpdate(points, lives, AddCog ? cogs : 0, EnemysKilled, players, health);
}

// A cog is worth 50 points. The saturating additions stop at the limit of int instead of wrapping
// to a negative score.
void MultiplayerControl::GetCog() {
  points = engine::saturating_add(points, 50);
  cogs = engine::saturating_add(cogs, 1);
  UIUpdate(true);
}

// A kill is worth 20 points, so three kills and one cog make 110.
void MultiplayerControl::EnemyDied() {
  EnemysKilled = engine::saturating_add(EnemysKilled, 1);
  points = engine::saturating_add(points, 20);
  UIUpdate(false);
}

void MultiplayerControl::EndLevel() {
  for (EnemyTank* e : GetEnemyTanks()) e->Active = false;
  show_controls(false);
}

// The caller passes the lives that remain; nothing is subtracted here. At 1 or more the tank
// returns through Die after 4 seconds. At 0 or less the death screen stays up and FinalDeath
// follows.
void MultiplayerControl::PlayerDied(int LIVES) {
  lives = LIVES;
  UIUpdate(false);
  if (lives <= 0) {
    show_controls(false);
    show_death_screen(true);
    start_routine(FinalDeath());
  } else {
    start_routine(Die(4));
  }
}

engine::Routine MultiplayerControl::Die(int wait) {
  show_controls(false);
  show_death_screen(true);
  co_await engine::wait_seconds(wait);
  show_death_screen(false);
  // Tested after the wait, because the tank may have gone while the routine slept.
  if (playerScript) playerScript->Respawn();
  show_controls(true);
}

engine::Routine MultiplayerControl::FinalDeath() {
  co_await engine::wait_seconds(3);
  if (UI) UI->Death(points);
}

// Writes the level's records, then shows the result. It does not check that the level was
// completed, so start it only when it was. The records are keyed by level_letter, which must
// differ between levels.
engine::Routine MultiplayerControl::FinishScreen() {
  co_await engine::wait_seconds(0.05);
  if (EndPad)
    if (GameObject* cam = EndPad->find_child("Camera"))
      if (auto* blur = cam->get_component<engine::BlurEffect>()) blur->set_enabled(true);
  auto& store = engine().prefs();
  const std::string time_key = keys::level_time(level_letter);
  // A level without a record starts from 200 seconds: a run of 150 replaces that, a run of 230
  // leaves it.
  if (!store.has_key(time_key)) store.set_int(time_key, 200);
  store.save();
  const double elapsed = engine().clock().time_since_level_load() - StartTime;
  // Halves go to the even neighbour: 42.5 is recorded as 42 and 43.5 as 44. The screens get the
  // unrounded time.
  const int seconds = engine::round_half_even(elapsed);
  if (seconds < store.get_int(time_key)) store.set_int(time_key, seconds);
  const std::string cogs_key = keys::level_cogs(level_letter);
  if (store.get_int(cogs_key) < cogs) store.set_int(cogs_key, cogs);
  const int build_index = game_object().scene()->build_index();
  // Progress only rises: finishing scene 2 with 5 already stored keeps 5.
  if (store.get_int(keys::LevelProgress) < build_index) store.set_int(keys::LevelProgress, build_index);
  store.save();
  if (UI) UI->Finish(points, lives, cogs, float(elapsed), EnemysKilled, TotalEnemys);
}

// ---- leaving -------------------------------------------------------------------------------

// A host stops its server; everyone stops the client and so goes back to the lobby.
void MultiplayerControl::QuitGame() {
  // Advertising stops first, so the match is no longer offered while its server shuts down.
  if (engine::Component* ad = advertiser()) ad->set_enabled(false);
  else engine::log_info("failed to stop broadcasting");
  if (!NetworkControl) return;
  const auto* identity = Player ? Player->get_component<engine::net::NetworkIdentity>() : nullptr;
  // Without a local tank or its identity this machine is not taken for the host, and only the
  // client side is stopped.
  if (identity && identity->is_server()) NetworkControl->stop_server();
  NetworkControl->stop_client();
}

void MultiplayerControl::LoadLevel(std::string level) {
  if (!UI) return;
  // With 5 scenes in the build list and this one at index 4, next is 5 and out of range, so "Next"
  // becomes "StartMenu".
  const int next = game_object().scene()->build_index() + 1;
  const bool has_next = next > 0 && next < int(engine().scenes().build_list().size());
  if (level == "Next" && !has_next) level = "StartMenu";
  // The flag tells the two forms apart: a build index goes with true, a scene name with false.
  if (level == "Next") UI->Loading(Value(next), true);
  else UI->Loading(Value(level), false);
}

void MultiplayerControl::TypeCode() {
  if (!UI) return;
  const std::array<Value, 1> args{Value(TotalEnemys)};
  UI->start_routine("TypeLetters", args);
}

// The values are stored in either case; with Apply false the running level is left alone. Volume
// is a percentage, so 75 plays at 0.75.
void MultiplayerControl::ApplySettings(float Sensitivity, float Volume, float Quality, bool Apply) {
  foundation::store_settings(engine().prefs(), Sensitivity, Volume, Quality);
  if (!Apply) return;
  if (playerScript) playerScript->rotatespeed = Sensitivity / 20.0f;
  engine::AudioListener::set_volume(engine(), Volume / 100.0f);
  // A quality value that matches no preset leaves the graphics settings as they are.
  if (const auto* preset = foundation::match_preset(Quality)) foundation::apply_preset(*preset, engine::QualitySettings::of(engine()), engine::Screen::of(engine()));
}

// ---- the level tools -----------------------------------------------------------------------

bool MultiplayerControl::reattach() {
  // Checked before any link is changed, so this failure leaves the component untouched.
  if (!Clone) {
    engine::log_error("Clone is null, you need to reference it in the GameControl component!");
    return false;
  }
  // Switched off ahead of the searches, so that nothing inside it is active while they run.
  Clone->set_active(false);
  LevelDesign = find_active(engine().scene(), "LevelDesign");
  GameObject* network = find_active(engine().scene(), "NetworkManager");
  NetworkControl = network ? network->get_component<engine::net::NetworkManager>() : nullptr;
  Terrain = find_active(engine().scene(), "Terrain");
  MainCamera = find_active(engine().scene(), "/Player/Main Camera");
  EndPad = find_active(engine().scene(), "/EndPad");
  Lighting = find_active(engine().scene(), "Lighting");
  CogsHolder = find_active(engine().scene(), "Cogs");
  Canvas = find_active(engine().scene(), "Canvas");
  CN = find_active(engine().scene(), "CNControlCamera");
  UI = Canvas ? Canvas->get_component<LevelScreens>() : nullptr;
  playerScript = Player ? Player->get_component<game::Player>() : nullptr;
  // BulletClone is not searched for and must be set beforehand, like Player. LevelDesign,
  // NetworkControl and UI are looked up but not required here. On failure the links already found
  // stay in place.
  const bool complete = Player && playerScript && Terrain && BulletClone && Clone && MainCamera && EndPad && Lighting &&
                        CogsHolder && Canvas && CN;
  if (!complete) {
    engine::log_error("Couldn't reattach to some objects, please reset");
    return false;
  }
  return true;
}

// The registered names are plain strings, so renaming a member does not rename its entry; whatever
// looks it up by name depends on the string.
void MultiplayerControl::describe(engine::ClassBuilder<MultiplayerControl>& c) {
  c.field("CN", &MultiplayerControl::CN)
      .field("LevelDesign", &MultiplayerControl::LevelDesign)
      .field("Lighting", &MultiplayerControl::Lighting)
      .field("Terrain", &MultiplayerControl::Terrain)
      .field("Clone", &MultiplayerControl::Clone)
      .field("BulletClone", &MultiplayerControl::BulletClone)
      .field("Player", &MultiplayerControl::Player)
      .field("MainCamera", &MultiplayerControl::MainCamera)
      .field("Canvas", &MultiplayerControl::Canvas)
      .field("CogsHolder", &MultiplayerControl::CogsHolder)
      .field("EndPad", &MultiplayerControl::EndPad)
      .field("NetworkControl", &MultiplayerControl::NetworkControl)
      .field("UI", &MultiplayerControl::UI)
      .field("IntroCameraOb", &MultiplayerControl::IntroCameraOb)
      .field("IntroCamera", &MultiplayerControl::IntroCamera)
      .field("playerScript", &MultiplayerControl::playerScript)
      .field("Intro", &MultiplayerControl::Intro)
      .field("IntroEnabled", &MultiplayerControl::IntroEnabled)
      .field("StartTime", &MultiplayerControl::StartTime)
      .field("points", &MultiplayerControl::points)
      .field("cogs", &MultiplayerControl::cogs)
      .field("lives", &MultiplayerControl::lives)
      .field("TotalEnemys", &MultiplayerControl::TotalEnemys)
      .field("EnemysKilled", &MultiplayerControl::EnemysKilled)
      .field("Players", &MultiplayerControl::Players)
      .field("HasStarted", &MultiplayerControl::HasStarted)
      .field("level_name", &MultiplayerControl::level_name)
      .field("level_letter", &MultiplayerControl::level_letter)
      .field("MName", &MultiplayerControl::MName)
      .field("MColour", &MultiplayerControl::MColour)
      .op("AddPlayer", &MultiplayerControl::AddPlayer)
      .op("CheckName", &MultiplayerControl::CheckName)
      .op("SetLocalPlayer", &MultiplayerControl::SetLocalPlayer)
      .op("PlayerShoot", &MultiplayerControl::PlayerShoot)
      .op("StartGame", &MultiplayerControl::StartGame)
      .op("UIUpdate", &MultiplayerControl::UIUpdate)
      .op("GetCog", &MultiplayerControl::GetCog)
      .op("EnemyDied", &MultiplayerControl::EnemyDied)
      .op("EndLevel", &MultiplayerControl::EndLevel)
      .op("PlayerDied", &MultiplayerControl::PlayerDied)
      .op("QuitGame", &MultiplayerControl::QuitGame)
      .op("LoadLevel", &MultiplayerControl::LoadLevel)
      .op("TypeCode", &MultiplayerControl::TypeCode)
      .op("ApplySettings", &MultiplayerControl::ApplySettings)
      .op("reattach", &MultiplayerControl::reattach)
      .routine("StartEndLoad", &MultiplayerControl::StartEndLoad)
      .routine("FinishScreen", &MultiplayerControl::FinishScreen)
      .routine("FinalDeath", &MultiplayerControl::FinalDeath)
      .routine("Die", &MultiplayerControl::Die);
}

}  // namespace game
