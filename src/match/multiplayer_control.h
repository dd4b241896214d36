// A second, simpler level controller for multiplayer levels, with the outline of the level
// controller: it keeps the level's main objects, runs the level's flow from the loading
// screen to play, death, respawn and the finish, keeps a plain participant list and
// leaves the match. It advertises the level's match while the level runs. Nothing in the
// game refers to it: a designer places it on "_Game Setup" instead of the level controller,
// and the level tools re-link it (reattach) like the level controller.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_clip.h"
#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "engine/math/color.h"
#include "engine/net/network_manager.h"
#include "level/enemy_tank.h"
#include "level/level_screens.h"

namespace game {

class Player;

class MultiplayerControl final : public engine::Behaviour {
 public:
  engine::Handle<engine::GameObject> CN, LevelDesign, Lighting, Terrain, Clone;
  engine::TemplateRef BulletClone;
  engine::Handle<engine::GameObject> Player, MainCamera, Canvas, CogsHolder, EndPad;
  engine::Handle<engine::net::NetworkManager> NetworkControl;
  engine::Handle<LevelScreens> UI;
  engine::Handle<engine::GameObject> IntroCameraOb;
  engine::Handle<engine::Animation> IntroCamera;
  engine::Handle<game::Player> playerScript;
  engine::AnimationClipRef Intro;
  bool IntroEnabled = false;
  float StartTime = 0;
  int points = 0;
  int cogs = 0;
  int lives = 0;
  int TotalEnemys = 0;
  int EnemysKilled = 0;
  std::vector<engine::Handle<engine::GameObject>> Players;
  bool HasStarted = false;
  std::string level_name;
  std::string level_letter;  // key prefix of the level's records
  std::string MName = "untitled";
  engine::Color MColour = engine::Color::white();

  void on_start() override;
  void on_frame() override;

  std::vector<engine::Handle<engine::GameObject>> AddPlayer(engine::GameObject* NewTank);
  bool CheckName(std::string name);
  void SetLocalPlayer(engine::GameObject* SPlayer);
  void PlayerShoot();
  void StartGame();
  void UIUpdate(bool AddCog);
  // Always empty: a multiplayer level has no enemy tanks of its own.
  std::vector<EnemyTank*> GetEnemyTanks() const { return {}; }
  void GetCog();
  void EnemyDied();
  void EndLevel();
  void PlayerDied(int LIVES);
  void QuitGame();
  void LoadLevel(std::string level);
  void TypeCode();
  void ApplySettings(float Sensitivity, float Volume, float Quality, bool Apply);
  // Level tools: re-finds the level's objects by name; `Player` must already be set.
  bool reattach();

  engine::Routine StartEndLoad();
  engine::Routine FinishScreen();
  engine::Routine FinalDeath();
  engine::Routine Die(int wait);

  static void describe(engine::ClassBuilder<MultiplayerControl>& c);

 private:
  engine::Component* advertiser() const;
  engine::Component* networked_player() const;
  void show_controls(bool shown);
  void show_death_screen(bool shown);
};

}  // namespace game
