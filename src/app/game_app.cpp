#include "app/game_app.h"

#include <fstream>
#include <iostream>
#include <thread>

#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "foundation/censor/filter_command.h"

namespace app {

const char* version() { return "0.1.0"; }

void register_all_classes() {
  static bool done = false;
  if (done) return;
  done = true;
}

std::unique_ptr<engine::Engine> make_engine(const Options& options) {
  register_all_classes();
  engine::EngineOptions eo;
  eo.headless = options.headless || options.server || !options.exec.empty();
  eo.profile_dir = options.profile.empty() ? default_profile_dir() : options.profile;
  eo.clock_mode = (!options.exec.empty() && !options.real_time) ? engine::Clock::Mode::Virtual : engine::Clock::Mode::Real;
  eo.seed = options.seed;
  auto eng = std::make_unique<engine::Engine>(eo);
  eng->add_system(std::make_unique<engine::Input>());
  return eng;
}

namespace {

bool load_first_scene(engine::Engine& eng, const std::string& scene) {
  auto& scenes = eng.scenes();
  if (!scenes.load_build_list(eng.assets().resolve("build_list.json"))) return false;
  if (scene.empty()) return scenes.load_now(0);
  const bool numeric = !scene.empty() && scene.find_first_not_of("0123456789") == std::string::npos;
  if (numeric) {
    if (scene.size() > 9) {
      engine::log_error("Scene with build index " + scene + " is not in the build list");
      return false;
    }
    return scenes.load_now(std::stoi(scene));
  }
  return scenes.load_now(scene);
}

int run_script(engine::Engine& eng, const std::string& file) {
  engine::Console console(eng, std::cout);
  if (file == "-") return console.run_script(std::cin, "-");
  std::ifstream in(file);
  if (!in) {
    engine::log_error("Cannot read script " + file);
    return 2;
  }
  return console.run_script(in, file);
}

int run_interactive(engine::Engine& eng) {
  while (!eng.quit_requested()) {
    eng.run_frame();
    const double wait = eng.clock().remaining_frame_budget(60);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
  return eng.exit_code();
}

}  // namespace

int run_game(const Options& options) {
  auto eng = make_engine(options);
  if (!load_first_scene(*eng, options.scene)) {
    engine::log_error("The first scene could not be loaded");
    return 2;
  }
  if (!options.exec.empty()) return run_script(*eng, options.exec);
  return run_interactive(*eng);
}

int run_tool(const std::vector<std::string>& command) {
  if (command.front() == "filter")
    return foundation::run_filter_command({command.begin() + 1, command.end()}, std::cout, std::cerr);
  std::cerr << "ironcog: unknown command \"" << command.front() << "\"\n" << usage_text();
  return 2;
}

}  // namespace app
