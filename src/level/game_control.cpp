/*
 * Runs one level from creation to exit. on_create decides whether the map is a multiplayer one,
 * on_start resets the counters and, for a match, puts the single-player objects away, and the
 * first on_frame starts either the intro or the game. During play, events change the shared
 * points, cogs, lives and kill count and push them to the UI, while death and the finish are
 * routines that wait between steps. Records are stored under keys built from level_code, so that
 * must be set before FinishScreen runs. Match operations are passed on by name to the attached
 * match component.
 */
#include "level/game_control.h"

#include "engine/anim/animator.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/math/rounding.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/blur_effect.h"
#include "engine/render/screen.h"
#include "foundation/prefs/keys.h"
#include "foundation/quality/quality_presets.h"
#include "level/cameras.h"
#include "level/custom_levels.h"
#include "level/match_seam.h"
#include "level/player.h"
#include "level/spawn_point.h"

namespace game {

using engine::GameObject;
using engine::Handle;
using engine::Vec3;

GameControl* find_game_control(engine::Engine& eng) {
  GameObject* setup = eng.scene().find("_Game Setup");
  GameControl* gc = setup ? setup->get_component<GameControl>() : nullptr;
  if (!gc) engine::log_error("No level controller on \"_Game Setup\"");
  return gc;
}

// ---- start-up ----------------------------------------------------------------------

void GameControl::on_create() {
  // A multiplayer map carries the connection manager; a single-player level does not.
  GameObject* network = engine().scene().find("NetworkManager");
  // The object's presence alone makes this a multiplayer map: M is set even if it has no
  // NetworkManager component, in which case MBulletClone is simply not filled in here.
  if (!network) return;
  M = true;
  if (auto* manager = network->get_component<engine::net::NetworkManager>())
    for (const engine::TemplateRef& spawnable : manager->spawnable_templates)
      if (spawnable && spawnable->name() == "bullet") MBulletClone = spawnable;
  attach_match_controller(*network);
}

// The match's controller is registered by name (the level does not know the match's
// classes); it attaches itself to this controller when it is created.
void GameControl::attach_match_controller(GameObject& network) {
  // A controller that has attached itself ends the call here. The component test further down
  // covers one that sits on this object but has not attached yet, so a second is not added.
  if (match()) return;
  const engine::ClassInfo* info = engine::ClassRegistry::instance().find(kMatchControllerClass);
  if (!info) {
    engine::log_info("No match controller in this build: \"" + network.name() + "\" runs the map without a match");
    return;
  }
  if (!game_object().get_component(*info)) game_object().add_component(*info);
}

void GameControl::on_start() {
  // A match has no intro; with this off, on_frame goes straight to BeginGame.
  if (M) IntroEnabled = false;
  level_code = keys::level_code(group_number, level_number);
  engine().clock().set_time_scale(1);
  lives = 3;
  // Counts the holder's direct children whether or not they have an EnemyTank component, while
  // GetEnemyTanks returns only those that do.
  TotalEnemys = EnemyTanksHolder ? int(EnemyTanksHolder->transform().child_count()) : 0;
  if (!M) return;

  // Multiplayer: the match controller builds on this state.
  start_multiplayer();
}

// Has to run after the single-player set-up in on_start, because it overwrites the lives and the
// enemy total set there. Each spawn point starts as not in use, with no recent ones.
void GameControl::start_multiplayer() {
  spawnPoints.clear();
  for (SpawnPoint* sp : game_object().scene()->find_components<SpawnPoint>()) spawnPoints.emplace_back(&sp->transform());
  RecentSpawns.clear();
  SpawnsNotInUse = spawnPoints;
  MaxBots = engine().prefs().get_int(keys::MaxBots);
  if (GameObject* out = engine().scene().resolve("Canvas/GameUI/ConsoleOut")) Console = out->get_component<engine::Text>();
  // The console's repeating tick is the match controller's ("ConsoleUpdate"): it starts it.
  GameObject* network = game_object().scene()->find_path("/NetworkManager");
  NetworkControl = network ? network->get_component<engine::net::NetworkManager>() : nullptr;
  lives = 1;
  TotalEnemys = 0;
  // Hide first, then reset: once the handle is empty, the object can no longer be reached through
  // it. Later code that tests Player, such as the move onto the pad in EndLevel, then skips its
  // work.
  set_shown(Player, false);
  Player.reset();
  set_shown(EnemyTanksHolder, false);
  set_shown(CogsHolder, false);
  set_shown(EndPad, false);
  // Without a manager the map still opens with everything above prepared; only MaxPlayers and
  // MatchLength keep the values they had.
  if (!NetworkControl) {
    engine::log_info("Running in editing mode, no Network Manager!");
    return;
  }
  MaxPlayers = NetworkControl->max_connections;
  MatchLength = engine().prefs().get_int(keys::MatchLength);
}

void GameControl::on_frame() {
  auto* input = engine().system<engine::Input>();
  // Stands before the HasStarted test so that Escape works in every frame, while the rest of the
  // method runs once.
  if (input && input->get_key_down(engine::Key::Escape) && UI) UI->MenuOpen();
  if (HasStarted) return;
  if (IntroEnabled) {
    set_shown(MainCamera, false);
    start_routine(StartEndLoad());
  } else if (UI) {
    UI->BeginGame();
  }
  // The controls stay hidden through loading and the intro until StartGame shows them.
  set_shown(CN, false);
  HasStarted = true;
}

// Builds the intro camera from nothing after a second of loading screen: the far plane comes from
// the play camera so both see equally far, the clip is added under the name that play() asks for,
// and the triggers get a link back to this controller. StartGame destroys the object again.
engine::Routine GameControl::StartEndLoad() {
  co_await engine::wait_seconds(1);
  if (UI) UI->CloseLoad();
  GameObject* camera_object = game_object().scene()->create_object("Intro Camera");
  IntroCameraOb = camera_object;
  auto* camera = camera_object->add_component<engine::Camera>();
  if (camera && TheCamera) camera->far_clip_plane = TheCamera->far_clip_plane;
  IntroCamera = camera_object->add_component<engine::Animation>();
  if (IntroCamera && Intro) IntroCamera->add_clip(Intro, "Default");
  if (auto* triggers = camera_object->add_component<IntroCameraTriggers>()) triggers->GC = this;
  if (IntroCamera) IntroCamera->play("Default");
}

// ---- play --------------------------------------------------------------------------

void GameControl::StartGame() {
  set_shown(CN, true);
  if (IntroEnabled && IntroCameraOb) engine::destroy(IntroCameraOb.get());
  if (playerScript) playerScript->Activate();
  // Counted from the level's load, so that FinishScreen can subtract it and leave loading and the
  // intro out of the player's time.
  StartTime = float(engine().clock().time_since_level_load());
  if (TheCamera) TheCamera->game_object().set_active(true);
  UIUpdate(false);
  set_shown(CN, false);
  set_shown(CN, true);
  // Comes last, so the tanks may fire only after the player's script and camera have been switched
  // on.
  set_enemies_active(true);
}

// The UI receives the cog count only when a cog was just picked up, and 0 otherwise.
void GameControl::UIUpdate(bool AddCog) {
  if (UI) UI->UIUpdate(points, lives, AddCog ? cogs : 0, EnemysKilled, TotalEnemys, 50);
}

// Gathered anew from the holder on each call, so the list follows tanks that are added or removed.
// The pointers are plain ones, meant for use at once and not for keeping across frames.
std::vector<EnemyTank*> GameControl::GetEnemyTanks() const {
  std::vector<EnemyTank*> out;
  if (!EnemyTanksHolder) return out;
  for (engine::Transform* child : EnemyTanksHolder->transform().children())
    if (auto* enemy = child->game_object().get_component<EnemyTank>()) out.push_back(enemy);
  return out;
}

void GameControl::set_enemies_active(bool active) {
  for (EnemyTank* e : GetEnemyTanks()) e->Active = active;
}

// An empty handle is ignored, which lets callers switch objects that a given level may not have.
void GameControl::set_shown(Handle<GameObject>& object, bool shown) {
  if (object) object->set_active(shown);
}

void GameControl::GetCog() {
  // Saturating addition stops at the limit of int, where a plain + would overflow, which is
  // undefined in C++.
  points = engine::saturating_add(points, 50);
  cogs = engine::saturating_add(cogs, 1);
  UIUpdate(true);
}

void GameControl::EnemyDied() {
  EnemysKilled = engine::saturating_add(EnemysKilled, 1);
  points = engine::saturating_add(points, 20);
  UIUpdate(false);
}

void GameControl::SpawnBolts(Vec3 location) {
  engine::Random rng = engine::Random::from_clock();
  // The upper bound is exclusive, so 3 to 6 pairs are made.
  const int n = rng.next(3, 7);
  // Whole-number division toward zero: x and z land one unit off with a chance of 1 in 20.
  auto offset = [&rng]() {
    const int a = rng.next(0, 20), b = rng.next(0, 10), c = rng.next(0, 20);
    return Vec3(float((a - 10) / 10), float((b - 5) / 10), float((c - 10) / 10));
  };
  for (int i = 0; i < n; ++i) {
    if (Bolt) engine().scene().instantiate(Bolt->prototype(), location + offset(), engine::Quat::identity());
    if (Nut) engine().scene().instantiate(Nut->prototype(), location + offset(), engine::Quat::identity());
  }
}

// Tanks are stopped before anything else, so they do not go on firing at a dead player. With the 3
// lives of a single-player level, the first two deaths lead to Die and a respawn, and the third to
// FinalDeath.
void GameControl::PlayerDied() {
  set_enemies_active(false);
  lives = engine::saturating_sub(lives, 1);
  UIUpdate(false);
  if (lives <= 0) {
    set_shown(CN, false);
    if (UI) UI->set_death_hint(false);
    if (UI && UI->death_screen()) UI->death_screen()->set_active(true);
    start_routine(FinalDeath());
  } else {
    start_routine(Die(4));
  }
}

engine::Routine GameControl::Die(int wait) {
  set_shown(CN, false);
  if (UI) UI->set_death_hint(true);
  if (UI && UI->death_screen()) UI->death_screen()->set_active(true);
  // Other code runs during the wait and may destroy objects, so the UI, its death screen and the
  // player are tested again afterwards.
  co_await engine::wait_seconds(wait);
  if (UI && UI->death_screen()) UI->death_screen()->set_active(false);
  if (playerScript) playerScript->Respawn();
  // In a match whose clock stands at 0:00 the player still respawns, but the controls stay hidden.
  // Outside multiplayer this is false and they come back.
  const bool clock_ran_out = UI && UI->is_multiplayer() && UI->match_minutes() == 0 && UI->match_seconds() == 0;
  set_shown(CN, !clock_ran_out);
  set_enemies_active(true);
}

engine::Routine GameControl::FinalDeath() {
  co_await engine::wait_seconds(3);
  if (UI) UI->Death(points);
}

// ---- the finish ----------------------------------------------------------------------

void GameControl::EndLevel() {
  set_enemies_active(false);
  set_shown(CN, false);
  if (EndPad) {
    if (GameObject* cam = EndPad->find_child("Camera")) {
      if (auto* c = cam->get_component<engine::Camera>()) c->set_enabled(true);
      if (auto* a = cam->get_component<engine::Animator>()) a->set_enabled(true);
    }
  }
  // Only the yaw is kept: a tank that arrives tilted is set upright 0.8 above the pad's origin,
  // still facing the way it was.
  if (Player && EndPad) {
    engine::Transform& t = Player->transform();
    const float yaw = t.euler_angles().y;
    t.set_pose(EndPad->transform().position() + Vec3(0, 0.8f, 0), engine::Quat::euler(0, yaw, 0));
  }
  if (TheCamera) TheCamera->game_object().set_active(false);
}

engine::Routine GameControl::FinishScreen() {
  engine::BlurEffect* blur = nullptr;
  if (EndPad)
    if (GameObject* cam = EndPad->find_child("Camera")) blur = cam->get_component<engine::BlurEffect>();
  // A handle is held across the wait because the camera may be destroyed meanwhile; a raw pointer
  // would then dangle, while the handle tests false.
  Handle<engine::BlurEffect> blur_handle(blur);
  co_await engine::wait_seconds(0.05);
  if (blur_handle) blur_handle->set_enabled(true);

  auto& store = engine().prefs();
  const std::string time_key = keys::level_time(level_code);
  // A level without a record starts from 200, so a first run of 150 seconds stores 150, while one
  // of 230 leaves 200 in place.
  if (!store.has_key(time_key)) store.set_int(time_key, 200);
  store.save();
  // With StartTime at 12 and the finish 75.4 seconds after the load, elapsed is 63.4 and 63 is
  // compared with the record. The finish screen gets the unrounded value.
  const double elapsed = engine().clock().time_since_level_load() - StartTime;
  const int t = engine::round_half_even(elapsed);
  const int best = store.get_int(time_key);
  // A stored 0 counts as no record; no time could be lower, so it would otherwise stay for good.
  if (t < best || best == 0) store.set_int(time_key, t);
  const std::string cogs_key = keys::level_cogs(level_code);
  if (store.get_int(cogs_key) < cogs) store.set_int(cogs_key, cogs);
  const std::string unlock_key = keys::group_unlock(group_number);
  // The stored number only grows: finishing level 3 with 3 stored makes it 4, while replaying
  // level 2 with 4 stored changes nothing.
  if (level_number >= store.get_int(unlock_key)) store.set_int(unlock_key, engine::saturating_add(level_number, 1));
  store.save();
  if (UI) UI->Finish(points, lives, cogs, float(elapsed), EnemysKilled, TotalEnemys);
}

// ---- leaving -------------------------------------------------------------------------

void GameControl::QuitGame() {
  // Banked before the disconnect is started, while this controller and its count are still there.
  // on_destroy may call BankBolts again later, which then finds 0 and adds nothing.
  BankBolts();
  start_match_routine("Disconnect");
}

void GameControl::BankBolts() {
  if (Bolts == 0) return;
  auto& store = engine().prefs();
  store.set_int(keys::Bolts, engine::saturating_add(store.get_int(keys::Bolts), Bolts));
  // Clearing the count is what makes repeated calls harmless: 15 bolts on a stored 120 give 135
  // once, and the next call returns at the top.
  Bolts = 0;
  store.save();
}

// In a single-player level bolts are banked at the finish only (not on a restart, a quit or
// a loss); a match's are the player's however the match ends.
void GameControl::on_destroy() {
  if (M) BankBolts();
}

bool GameControl::start_match_routine(std::string_view name, std::span<const engine::Value> args) {
  return start_routine_with_match(*this, match(), name, args);
}

engine::Value GameControl::call_match(std::string_view name, std::span<const engine::Value> args) {
  return call_with_match(*this, match(), name, args);
}

bool GameControl::has_next_level() const {
  const int next = game_object().scene()->build_index() + 1;
  const auto& list = engine().scenes().build_list();
  // A build index below zero gives a next of 0 or less and is refused here, as is the last entry
  // of the list. This also keeps the list access below within range.
  if (next <= 0 || next >= int(list.size())) return false;
  // The campaign ends at its last level; the custom levels after it follow one another.
  const auto custom = read_custom_levels(engine().assets().root());
  const bool here = find_custom_level(custom, game_object().scene()->name()) != nullptr;
  // Both scenes must be of the same kind. With campaign levels at 1 to 20 and custom ones at 21
  // and 22, level 20 has no next, 21 leads to 22, and 22 was already refused by the range test.
  return here == (find_custom_level(custom, list[size_t(next)].name) != nullptr);
}

void GameControl::LoadLevel(std::string level) {
  if (!UI) return;
  // "Next" is a reserved word here, not a scene name. When nothing follows, it is swapped for the
  // menu's scene, which then takes the load-by-name branch below; a real next level is passed as a
  // build index with true.
  if (level == "Next" && !has_next_level()) level = "StartMenu";
  if (level == "Next") UI->Loading(engine::Value(game_object().scene()->build_index() + 1), true);
  else UI->Loading(engine::Value(level), false);
}

void GameControl::TypeCode() {
  if (!UI) return;
  const engine::Value args[] = {engine::Value(TotalEnemys)};
  UI->start_routine("TypeLetters", args);
}

void GameControl::ApplySettings(float Sensitivity, float Volume, float Quality, bool Apply) {
  foundation::store_settings(engine().prefs(), Sensitivity, Volume, Quality);
  // The values are stored in either case; with Apply false the running level keeps its current
  // settings.
  if (!Apply) return;
  // A Sensitivity of 60 gives a rotatespeed of 3, and a Volume of 80 gives a listener volume of
  // 0.8.
  if (playerScript) playerScript->rotatespeed = Sensitivity / 20.0f;
  engine::AudioListener::set_volume(engine(), Volume / 100.0f);
  // A Quality without a preset leaves the graphics as they are, and a preset without a far_clip
  // leaves the camera's far plane alone.
  if (const auto* preset = foundation::level_preset(Quality)) {
    foundation::apply_preset(*preset, engine::QualitySettings::of(engine()), engine::Screen::of(engine()));
    if (TheCamera && preset->far_clip) TheCamera->far_clip_plane = *preset->far_clip;
  }
  if (engine::Screen& screen = engine::Screen::of(engine()); screen.is_mobile_platform())
    foundation::apply_mobile_frame_rate(screen);
}

// These strings are the names by which fields, operations and routines are reached outside C++.
// Renaming one still compiles but breaks whatever refers to the old name. GotCamera and match_ are
// not listed, so they can be reached from C++ only.
void GameControl::describe(engine::ClassBuilder<GameControl>& c) {
  c.field("CN", &GameControl::CN)
      .field("LevelDesign", &GameControl::LevelDesign)
      .field("Lighting", &GameControl::Lighting)
      .field("Terrain", &GameControl::Terrain)
      .field("Clone", &GameControl::Clone)
      .field("BulletClone", &GameControl::BulletClone)
      .field("Player", &GameControl::Player)
      .field("MainCamera", &GameControl::MainCamera)
      .field("Canvas", &GameControl::Canvas)
      .field("CogsHolder", &GameControl::CogsHolder)
      .field("EndPad", &GameControl::EndPad)
      .field("EnemyTanksHolder", &GameControl::EnemyTanksHolder)
      .field("Bolt", &GameControl::Bolt)
      .field("Nut", &GameControl::Nut)
      .field("TheCamera", &GameControl::TheCamera)
      .field("UI", &GameControl::UI)
      .field("IntroCameraOb", &GameControl::IntroCameraOb)
      .field("IntroCamera", &GameControl::IntroCamera)
      .field("playerScript", &GameControl::playerScript)
      .field("Intro", &GameControl::Intro)
      .field("IntroEnabled", &GameControl::IntroEnabled)
      .field("StartTime", &GameControl::StartTime)
      .field("points", &GameControl::points)
      .field("cogs", &GameControl::cogs)
      .field("lives", &GameControl::lives)
      .field("TotalEnemys", &GameControl::TotalEnemys)
      .field("EnemysKilled", &GameControl::EnemysKilled)
      .field("HasStarted", &GameControl::HasStarted)
      .field("Bolts", &GameControl::Bolts)
      .field("level_name", &GameControl::level_name)
      .field("group_number", &GameControl::group_number)
      .field("level_number", &GameControl::level_number)
      .field("level_code", &GameControl::level_code)
      .field("MatchLength", &GameControl::MatchLength)
      .field("MaxPlayers", &GameControl::MaxPlayers)
      .field("BotNum", &GameControl::BotNum)
      .field("NetworkControl", &GameControl::NetworkControl)
      .field("M", &GameControl::M)
      .field("Players", &GameControl::Players)
      .field("MBulletClone", &GameControl::MBulletClone)
      .field("MName", &GameControl::MName)
      .field("MColour", &GameControl::MColour)
      .field("spawnPoints", &GameControl::spawnPoints)
      .field("SpawnsNotInUse", &GameControl::SpawnsNotInUse)
      .field("RecentSpawns", &GameControl::RecentSpawns)
      .field("MstopAll", &GameControl::MstopAll)
      .field("MaxBots", &GameControl::MaxBots)
      .field("Con", &GameControl::Con)
      .field("timeout", &GameControl::timeout)
      .field("remove", &GameControl::remove)
      .field("locked", &GameControl::locked)
      .field("Console", &GameControl::Console)
      .op("StartGame", &GameControl::StartGame)
      .op("UIUpdate", &GameControl::UIUpdate)
      .op("GetCog", &GameControl::GetCog)
      .op("EnemyDied", &GameControl::EnemyDied)
      .op("SpawnBolts", &GameControl::SpawnBolts)
      .op("EndLevel", &GameControl::EndLevel)
      .op("PlayerDied", &GameControl::PlayerDied)
      .op("QuitGame", &GameControl::QuitGame)
      .op("BankBolts", &GameControl::BankBolts)
      .op("LoadLevel", &GameControl::LoadLevel)
      .op("TypeCode", &GameControl::TypeCode)
      .op("ApplySettings", &GameControl::ApplySettings)
      .op("reattach", &GameControl::reattach)
      .routine("StartEndLoad", &GameControl::StartEndLoad)
      .routine("FinishScreen", &GameControl::FinishScreen)
      .routine("FinalDeath", &GameControl::FinalDeath)
      .routine("Die", &GameControl::Die);
}

}  // namespace game
