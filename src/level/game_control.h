// The level controller on "_Game Setup": holds the level's main objects, keeps the
// single-player score (points, cogs, lives, enemies killed, bolts), runs the level from
// the loading screen through the intro run to play, death, respawn and the finish, and
// stores the level's records. In a multiplayer map it only prepares the match state.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/net/network_manager.h"
#include "engine/render/camera.h"
#include "engine/ui/text.h"
#include "level/enemy_tank.h"
#include "level/level_screens.h"

namespace game {

class Player;

class GameControl final : public engine::Behaviour {
 public:
  // ---- scene references ------------------------------------------------------------
  engine::Handle<engine::GameObject> CN;  // the on-screen controls group
  engine::Handle<engine::GameObject> LevelDesign, Lighting, Terrain, Clone;
  engine::TemplateRef BulletClone;
  engine::Handle<engine::GameObject> Player;
  engine::Handle<engine::GameObject> MainCamera;  // the anchor the follow camera tracks
  engine::Handle<engine::GameObject> Canvas;
  engine::Handle<engine::GameObject> CogsHolder;
  engine::Handle<engine::GameObject> EndPad;
  engine::Handle<engine::GameObject> EnemyTanksHolder;
  engine::TemplateRef Bolt, Nut;
  engine::Handle<engine::Camera> TheCamera;
  engine::Handle<LevelScreens> UI;
  engine::Handle<engine::GameObject> IntroCameraOb;
  engine::Handle<engine::Animation> IntroCamera;
  engine::Handle<game::Player> playerScript;
  engine::AnimationClipRef Intro;
  bool IntroEnabled = false;
  // ---- single-player state ---------------------------------------------------------
  float StartTime = 0;
  int points = 0;
  int cogs = 0;
  int lives = 0;
  int TotalEnemys = 0;
  int EnemysKilled = 0;
  bool HasStarted = false;
  int Bolts = 0;
  std::string level_name;
  int group_number = 1;
  int level_number = 1;
  std::string level_code;
  // ---- multiplayer state -----------------------------------------------------------
  int MatchLength = 0, MaxPlayers = 0, BotNum = 0;
  engine::Handle<engine::net::NetworkManager> NetworkControl;  // the connection manager
  bool M = false;
  std::function<void(engine::Transform&)> GotCamera;
  std::vector<engine::Handle<engine::GameObject>> Players;
  engine::TemplateRef MBulletClone;
  std::string MName = "untitled";
  engine::Color MColour = engine::Color::white();
  std::vector<engine::Handle<engine::Transform>> spawnPoints;
  std::vector<engine::Handle<engine::Transform>> SpawnsNotInUse, RecentSpawns;
  bool MstopAll = false;
  int MaxBots = 0;
  std::vector<std::string> Con;
  std::vector<int> timeout, remove;
  bool locked = false;
  engine::Handle<engine::Text> Console;

  void on_create() override;
  void on_start() override;
  void on_frame() override;
  // A match left in any other way than QuitGame (the server lost, the watchdog, the game
  // closed) banks its bolts as leaving does.
  void on_destroy() override;

  void StartGame();
  void UIUpdate(bool AddCog);
  std::vector<EnemyTank*> GetEnemyTanks() const;
  void GetCog();
  void EnemyDied();
  void SpawnBolts(engine::Vec3 location);
  void EndLevel();
  void PlayerDied();
  void QuitGame();
  // Adds the match's bolts to the player's total, once: leaving, the match's end and a lost
  // connection all bank through here.
  void BankBolts();
  // "Next" loads the next build index; after the campaign's last level (nothing follows it
  // on the build list) it returns to the main menu instead.
  void LoadLevel(std::string level);
  bool has_next_level() const;
  void TypeCode();
  void ApplySettings(float Sensitivity, float Volume, float Quality, bool Apply);
  // Level tools: finds the objects of a level laid out by them again by name (with the
  // templates under `Clone`); false, logged, when one is missing.
  bool reattach();

  engine::Routine StartEndLoad();
  engine::Routine FinishScreen();
  engine::Routine FinalDeath();
  engine::Routine Die(int wait);

  // ---- the match (multiplayer maps; see match_seam.h) --------------------------------
  // The match's controller attaches itself here; routines and operations by name that this
  // class lacks ("Disconnect", "SpawnBot", ...) go to it.
  void set_match(engine::Component* match) { match_ = engine::Handle<engine::Component>(match); }
  engine::Component* match() const { return match_.get(); }
  bool start_match_routine(std::string_view name, std::span<const engine::Value> args = {});
  engine::Value call_match(std::string_view name, std::span<const engine::Value> args = {});

  static void describe(engine::ClassBuilder<GameControl>& c);

 private:
  engine::Handle<engine::Component> match_;
  void start_multiplayer();
  void attach_match_controller(engine::GameObject& network);
  void set_enemies_active(bool active);
  void set_shown(engine::Handle<engine::GameObject>& object, bool shown);
};

// Looks up the level controller on "_Game Setup" in the engine's scene; null (logged)
// when there is none.
GameControl* find_game_control(engine::Engine& engine);

}  // namespace game
