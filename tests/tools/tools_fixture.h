// The game's engine, headless on the virtual clock, with a level open for editing as the
// editor opens it: the new-level skeleton document ("_Game Setup" and "Clone").
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/game_app.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "support/engine_fixture.h"
#include "tools/editing_tools.h"
#include "tools/editor_filter.h"
#include "tools/new_level.h"
#include "tools/setup.h"

namespace tools_test {

class ToolsTest : public ::testing::Test {
 public:
  ToolsTest() {
    app::Options o;
    o.headless = true;
    o.profile = profile_.path().string();
    o.exec = "tools test";
    o.seed = 3;
    engine_ = app::make_engine(o);
    engine_->scenes().load_build_list(engine_->assets().resolve("build_list.json"));
  }

  // Opens a document for editing (the new-level skeleton unless given).
  void open(const engine::JsonDocument& doc = game::new_level_document("Test Level", 2, 10)) {
    ASSERT_TRUE(engine_->scenes().edit_now(doc, "Test", profile_.path() / "test.json", -1, game::level_editor_filter()));
  }
  engine::GameObject* find(const std::string& path) { return engine_->scene().resolve(path); }
  engine::GameObject* setup_object() { return engine_->scene().find_path("/_Game Setup"); }
  game::Setup& setup() { return *setup_object()->get_component<game::Setup>(); }
  game::EditingTools& tools() { return *setup_object()->get_component<game::EditingTools>(); }
  engine::GameObject* clone() { return engine_->scene().find_path("/Clone"); }
  engine::Engine& eng() { return *engine_; }
  const testing_support::TempDir& dir() const { return profile_; }

  engine::LogCapture log;

 private:
  testing_support::TempDir profile_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace tools_test
