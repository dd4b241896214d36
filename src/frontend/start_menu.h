// The main menu on its "Canvas": prepares the preference store, shows the player's point
// and bolt totals, slides between the main, settings and information panels, flies the
// camera to the level select and back (the main panel shrinking away, the level panel
// growing in), keeps the settings sliders and the menu music, and starts levels, the
// lobby and the credits through the shared fade-and-load.
#pragma once

#include <string>

#include "engine/audio/audio_source.h"
#include "engine/math/curve.h"
#include "engine/math/vec.h"
#include "engine/ui/scrollbar.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "foundation/transition/fade_and_load.h"
#include "frontend/notification.h"

namespace frontend {

// Build index of the credits scene.
inline constexpr int kCreditsScene = 2;

// The slide of the stacked panels: 0 main, 1 settings, 2 information.
struct MoveSetup {
  bool IsBusy = false;
  int start = 0;
  int end = 0;
  float done = 0;  // steps of 0.01 s taken, up to 100
  engine::Vec2 SavedEndPos{0, 0};
  bool Update = false;  // jump to `end` instead of sliding
};

// The shrink and grow of the main and level panels.
struct ZoomOut {
  float done = 0;  // 0 to 100 in steps of 5
  // 0 main shrinks (to the level select), 1 main grows (back from it),
  // 2 levels grow, 3 levels shrink.
  int mode = 0;
  bool busy = false;
};

class StartMenu final : public foundation::FadeAndLoad<engine::Behaviour> {
 public:
  StartMenu() : FadeAndLoad(foundation::kMenuTransitions) {}

  // Raised when a menu of the engine has bound its objects (tools and tests subscribe);
  // setting `call` raises it again on the next frame. Each engine has its own.
  struct Signals {
    Notification AssetsLoaded;
    bool call = false;
  };
  static Signals& signals(engine::Engine& engine);

  engine::Handle<engine::GameObject> Loading, Settings, Main, Levels, MoveHolder, InfoPage, CameraMove;
  engine::Handle<engine::Text> Score, Bolts;
  engine::Handle<engine::Slider> SensitivityBar, VolumeBar, QualityBar;
  engine::Handle<engine::Scrollbar> LevelScroll;
  bool OnMain = true;
  int StartingLevel = 4;  // build index of level 1
  int Version = 2;        // the store version of this build
  int UnlockedLevel = 1;
  float scroll = 0;       // the level scroll, 0 to 1, kept while the menu lives
  bool UseScroll = false;
  int SceneNum = 0;
  engine::Handle<engine::GameObject> MainCamera;
  ZoomOut ZO;
  engine::Curve UI_Speed;
  MoveSetup MS;
  engine::Vec3 initialVectorBottomLeft, initialVectorTopRight, UpdatedVectorBottomLeft, UpdatedVectorTopRight;
  int Groups = 1;
  engine::Handle<engine::Text> Debug;

  void on_start() override;
  void on_frame() override;

  // ---- buttons ---------------------------------------------------------------------
  void SinglePlayer();
  void ShowSettings();
  void Info();
  void OpenMultiplayer();
  void OpenCredits();
  void PlayMusic();
  void Back();
  void Load(int level);
  // Starts the custom level of that number (see level/custom_levels.h).
  void LoadCustom(int number);
  // ---- camera events (through MMCameraTrigger) ----------------------------------------
  void DisplayLevels();
  void DisplayLevelsLate();
  void DisplayMainMenu();
  // ---- repeating steps and the scene load ----------------------------------------------
  void UpdateMove();
  void UpdateZoom();
  void FinishLoad();
  engine::Routine Wait();
  engine::Routine Progress();

  static void describe(engine::ClassBuilder<StartMenu>& c);

 private:
  void bind();
  void show_totals();
  void read_settings();
  void store_settings();
  void lay_out_tiles();
  void watch_screen_size();
  void follow_level_scroll();
  void slide_to(int panel);
  void zoom(int mode);
  void play_camera(const char* state);
  void load_scene();
  void show_music_state();
  float canvas_height() const;
  engine::Vec2 holder_position(int panel) const;
  engine::AudioSource* music() const;
  float stored_music_volume() const;

  engine::Handle<engine::GameObject> level_content_;
  engine::Handle<engine::Text> music_label_;
  bool laid_out_ = false;
};

}  // namespace frontend
