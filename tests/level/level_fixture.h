// A headless game engine with every system, as the game runs it, on the virtual clock
// with a fresh profile; loads a level from the build list.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"
#include "hud/ui.h"
#include "level/game_control.h"
#include "level/player.h"
#include "support/engine_fixture.h"

namespace level_test {

class LevelTest : public ::testing::Test, public testing_support::SceneConveniences<LevelTest> {
 public:
  LevelTest() {
    app::Options o;
    o.headless = true;
    o.profile = profile_.path().string();
    o.exec = "level test";  // a scripted run: the virtual clock
    o.seed = 7;
    engine_ = app::make_engine(o);
    engine_->scenes().load_build_list(engine_->assets().resolve("build_list.json"));
  }

  // Loads the level and runs its first frame (the loading screen shows).
  void load(const std::string& level = "1-Hills") {
    ASSERT_TRUE(engine_->scenes().load_now(level));
    engine_->run_frame();
    ASSERT_NE(gc(), nullptr);
  }
  // Loads the level without its intro run and plays until the tank may drive.
  void load_and_play(const std::string& level = "1-Hills") {
    ASSERT_TRUE(engine_->scenes().load_now(level));
    ASSERT_NE(gc(), nullptr);
    gc()->IntroEnabled = false;
    run(1.5);  // the begin-game fade
    ASSERT_TRUE(player()->Active);
  }

  engine::Engine& eng() { return *engine_; }
  engine::PreferenceStore& prefs() { return engine_->prefs(); }
  engine::Input& input() { return *engine_->system<engine::Input>(); }
  game::GameControl* gc() {
    engine::GameObject* o = find_path("/_Game Setup");
    return o ? o->get_component<game::GameControl>() : nullptr;
  }
  game::UI* ui() {
    engine::GameObject* o = find_path("/Canvas");
    return o ? o->get_component<game::UI>() : nullptr;
  }
  game::Player* player() {
    engine::GameObject* o = find_path("/Player");
    return o ? o->get_component<game::Player>() : nullptr;
  }
  bool shown(const std::string& path) {
    engine::GameObject* o = find_path(path);
    return o && o->active_in_hierarchy();
  }
  std::string text_of(const std::string& path) {
    engine::GameObject* o = find_path(path);
    auto* t = o ? o->get_component<engine::Text>() : nullptr;
    return t ? t->text() : "<no text at " + path + ">";
  }
  void run(double seconds) { engine_->run_for(seconds); }
  void frames(int n) { engine_->run_frames(n); }
  void pause_game() { engine_->clock().set_time_scale(0); }

  engine::LogCapture log;

 private:
  testing_support::TempDir profile_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace level_test
