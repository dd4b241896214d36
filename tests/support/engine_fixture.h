// A fresh engine per test: virtual clock, headless, its own temporary profile, an empty
// running scene.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"

namespace testing_support {

// Turns the loopback-only switch on for this test program: nothing a test sends may leave
// the machine. Every fixture here calls it; tests without a fixture call it in SetUp.
void use_loopback_only();

// A temporary folder removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `text` to a file below the folder and returns its path.
  std::filesystem::path write(const std::string& relative, const std::string& text) const;

 private:
  std::filesystem::path path_;
};

// Runs frames until the engine's active scene is another one, for at most `limit` seconds of
// unscaled time; the unscaled seconds that took (more than `limit` when it did not switch).
double seconds_until_the_scene_switches(engine::Engine& engine, double limit = 10);

// Look-ups and copies in the active scene of a fixture's engine (its `eng()`), named as
// scripts name objects.
template <class Fixture>
class SceneConveniences {
 public:
  engine::GameObject* find_object(std::string_view name) { return scene_of_fixture().find(name); }
  engine::GameObject* find_path(std::string_view path) { return scene_of_fixture().resolve(path); }
  engine::GameObject* instantiate(const engine::Template& t, engine::Vec3 at, engine::Quat rotation) {
    return scene_of_fixture().instantiate(t.prototype(), at, rotation);
  }
  engine::GameObject* instantiate(const engine::GameObject& source, engine::Vec3 at, engine::Quat rotation) {
    return scene_of_fixture().instantiate(source, at, rotation);
  }
  engine::Clock& game_clock() { return static_cast<Fixture*>(this)->eng().clock(); }

 private:
  engine::Scene& scene_of_fixture() { return static_cast<Fixture*>(this)->eng().scene(); }
};

class EngineTest : public ::testing::Test, public SceneConveniences<EngineTest> {
  friend class SceneConveniences<EngineTest>;

 protected:
  EngineTest();
  ~EngineTest() override;

  engine::Engine& eng() { return *engine_; }
  engine::Scene& scene() { return engine_->scene(); }
  engine::GameObject* make(const std::string& name, engine::GameObject* parent = nullptr) {
    return scene().create_object(name, parent);
  }

  // Runs frames of the virtual clock for `seconds` of unscaled time.
  void run_for(double seconds) { engine_->run_for(seconds); }
  void frames(int n) { engine_->run_frames(n); }
  const TempDir& profile() const { return profile_; }
  // Log lines logged during the test.
  engine::LogCapture log;

 public:
  // Options every test engine uses: headless, virtual clock, fixed seed.
  static engine::EngineOptions default_options(const std::filesystem::path& profile);

 private:
  TempDir profile_;
  std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
