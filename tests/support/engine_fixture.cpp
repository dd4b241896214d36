/*
 * Gives each test an engine with repeatable time and seed, and a folder that goes away with the
 * test. EngineTest makes the folder first, switches to loopback, then builds the engine on that
 * folder.
 */
#include "support/engine_fixture.h"

#include <cstdlib>
#include <fstream>
#include <random>

namespace testing_support {

void use_loopback_only() { ::setenv("IRONCOG_LOOPBACK_ONLY", "1", 1); }

double seconds_until_the_scene_switches(engine::Engine& engine, double limit) {
  // Scenes are told apart by address; the old one is compared but never read again.
  const engine::Scene* before = &engine.scenes().active();
  const double start = engine.clock().unscaled_time();
  while (&engine.scenes().active() == before && engine.clock().unscaled_time() - start <= limit) engine.run_frame();
  return engine.clock().unscaled_time() - start;
}

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("ironcog-test-" + std::to_string(rd()) + std::to_string(attempt));
    std::error_code ec;
    // False when the folder already exists, so a folder made by someone else is never adopted, nor
    // deleted later.
    if (std::filesystem::create_directory(candidate, ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& text) const {
  const auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

engine::EngineOptions EngineTest::default_options(const std::filesystem::path& profile) {
  engine::EngineOptions o;
  o.headless = true;
  o.profile_dir = profile;
  o.clock_mode = engine::Clock::Mode::Virtual;
  o.seed = 12345;
  return o;
}

EngineTest::EngineTest() {
  use_loopback_only();
  engine_ = std::make_unique<engine::Engine>(default_options(profile_.path()));
}

EngineTest::~EngineTest() { engine_.reset(); }

}  // namespace testing_support
