// A test engine with every system the game runs (headless, virtual clock, fresh
// profile) and the real build list, with helpers to start the boot scene or the main
// menu and to look at the menu's screens and level tiles.
#pragma once

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/text.h"
#include "frontend/start_menu.h"
#include "support/engine_fixture.h"

namespace frontend_test {

inline constexpr int kBootScene = 0;
inline constexpr int kMenuScene = 1;

class FrontendTest : public testing_support::EngineTest {
 protected:
  FrontendTest();
  ~FrontendTest() override;

  engine::PreferenceStore& prefs() { return eng().prefs(); }
  engine::Input& input() { return *input_; }

  // Loads the main menu and runs its first frame (its start-up).
  frontend::StartMenu& start_menu();
  // Loads the boot scene and runs frames until another scene is active (at most 5 s).
  void boot();
  // Runs frames until the menu takes scene loads (its opening fade has ended).
  void wait_until_ready();

  frontend::StartMenu* menu();
  engine::GameObject* at(const std::string& path) { return eng().scene().find_path(path); }
  engine::GameObject* tile(int level);
  bool pressable(int level);
  int cogs_shown(int level);
  bool shown(const std::string& path);
  std::string text_of(const std::string& path);
  engine::Vec2 anchored(const std::string& path);
  void press(engine::Key key);
  // The store as "KEY=VALUE" lines, sorted.
  std::string dump_prefs();

 private:
  engine::Input* input_ = nullptr;
};

}  // namespace frontend_test
