// The in-level interface on the level's "Canvas": the HUD (bolts, lives, cogs, enemies
// or health, and in a match the clock, player count and connection), the intro screen
// with its typed briefing, the pause menu with its sliding settings page, the death
// overlay and game-over panel, the finish screen with scores and records, and the
// loading screen. It forwards the player's choices to the level controller.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/math/curve.h"
#include "engine/render/camera.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "foundation/transition/fade_and_load.h"
#include "level/game_control.h"
#include "level/level_screens.h"

namespace game {

// The page slide of the pause menu: the page it comes from and goes to, and how far.
struct MoveSetup {
  bool IsBusy = false;
  int start = 0;
  int end = 0;
  float done = 0;  // 0 to 100
  engine::Vec2 SavedEndPos;
  bool Update = false;  // snap to the end page at once
};

class UI final : public foundation::FadeAndLoad<LevelScreens> {
 public:
  UI() : FadeAndLoad(foundation::kLevelTransitions) {}

  engine::Handle<engine::GameObject> GameControl;
  engine::Handle<game::GameControl> GC;
  engine::Handle<engine::GameObject> GameUI, FinishScreen, PauseMenu, PauseMenuMenu, LoadingScreen, SettingsMenu,
      IntroScreen;
  engine::Handle<engine::Camera> MainCamera;
  engine::Handle<engine::Slider> SensitivityBar, QualityBar, VolumeBar;
  engine::Handle<engine::GameObject> BCog1, BCog2, BCog3;
  engine::Handle<engine::GameObject> tank1, tank2, tank3;
  engine::Handle<engine::Text> BoltsField;
  engine::Handle<engine::Slider> EnemyTanks;
  engine::Handle<engine::Text> EnemyTanksText;
  engine::Handle<engine::Slider> HealthBar;
  engine::Handle<engine::Text> MTime, MPlayers, Connection;
  engine::Handle<engine::Text> FTanks, FTime, FPoints, FBTime, FBPoints;
  engine::Handle<engine::Slider> FSliderPoints, FSliderTime, FSliderTanks;
  engine::Handle<engine::GameObject> FCog1, FCog2, FCog3;
  engine::Handle<engine::GameObject> MoveHolder;
  engine::Handle<engine::Text> IntroCode;
  engine::Handle<engine::GameObject> CN;
  engine::Handle<engine::GameObject> DeathScreen, DeathPanel;
  engine::Handle<engine::Text> DeathPoints;
  engine::Handle<engine::GameObject> Canvas;
  engine::Handle<engine::GameObject> MultiplayerEndPanel, LeaderboardContent, MatchCountdown;
  engine::Handle<engine::Text> MatchCountdownText, NextLevelPanel, MServerEnd;
  engine::Handle<engine::Component> PM;  // multiplayer: the local tank's networked half
  std::vector<int> Platencies;
  std::vector<std::string> Pnames;
  int TimeM = 0, TimeS = 0;
  int MaxPlayers = 0, TotalPlayers = 0;
  std::string UIStatus;
  bool IsIntro = false;
  bool Multiplayer = false;
  engine::Curve UI_Speed;
  MoveSetup MS;
  engine::Vec3 initialVectorBottomLeft, initialVectorTopRight, UpdatedVectorBottomLeft, UpdatedVectorTopRight;
  // Jingles of the finish screen and the game-over panel, played by the interface's own
  // AudioSource over the silenced level music (`Music`, an object with LevelMusic).
  engine::AudioClipRef FinishSound, GameOverSound;
  engine::Handle<engine::GameObject> Music;

  void on_start() override;
  void on_frame() override;

  // ---- what the level flow calls ---------------------------------------------------
  void MenuOpen() override;
  void BeginGame() override;
  void CloseLoad() override;
  void Loading(engine::Value Sc, bool IsIndex) override;
  void UIUpdate(int points, int lives, int cogs, int Tankskilled, int TotalTanks, int health) override;
  void NewBolts() override;
  void Death(int points) override;
  void Finish(int points, int lives, int cogs, float time, int tanksKilled, int totalTanks) override;
  engine::GameObject* death_screen() const override { return DeathScreen.get(); }
  void set_death_hint(bool respawning) override;
  bool is_multiplayer() const override { return Multiplayer; }
  int match_minutes() const override { return TimeM; }
  int match_seconds() const override { return TimeS; }

  // ---- buttons -------------------------------------------------------------------
  void Shoot();
  void MenuClose();
  void SettingsOpen();
  void Restart();
  void NextLevel();
  void Quit();

  // ---- the end of a match ----------------------------------------------------------
  // The countdown to the next map: on the scoreboard, or alone for one who joined late.
  void UpdateServerEnd(int timeL, int nextLevel);
  // The ranked scoreboard, this client's row (playerpos; -1 for none) highlighted; banks
  // the row's positive score into "Points" and the level's bolts into "Bolts".
  void MEndMatch(std::vector<std::string> names, std::vector<int> kills, std::vector<int> deaths,
                 std::vector<int> accuracy, std::vector<int> hits, std::vector<int> score, int playerpos);

  engine::Routine UpdateMove();
  engine::Routine TypeLetters(int Enemys);
  engine::Routine ProgressUpdate(engine::Value Sc, bool IsIndex);

  static void describe(engine::ClassBuilder<UI>& c);

 private:
  void play_jingle(const engine::AudioClipRef& clip);
  // The match's part of the HUD update (clock, players, connection, health).
  bool update_match_bar();
  void show_connection_quality(int latency);
  int server_quiet_seconds() const;
  void clear_score_rows();

 private:
  void bind();
  void pause();
  void save_settings(bool apply);
  engine::Vec2 page_position(int page) const;
  float canvas_height() const;
  void watch_screen_size();

  int watched_width_ = -1, watched_height_ = -1;  // the screen size the pages were last placed for
};

// "05:07" from 5 minutes and 7 seconds.
std::string format_match_clock(int minutes, int seconds);

}  // namespace game
