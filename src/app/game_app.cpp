/*
 * Builds the engine on the GL display and SDL sound back ends, then hands it to the editor or to
 * the ordinary program run. The operator tools are reached through a separate entry and need no
 * engine. Both entries return the process exit code, with 2 for a start-up that cannot go on.
 */
#include "app/game_app.h"

#include <iostream>

#include "app/engine_setup.h"
#include "engine/audio/sdl_audio.h"
#include "engine/core/engine.h"
#include "engine/render/render_system.h"
#include "engine/render/window_display.h"
#include "foundation/censor/filter_command.h"
#include "tools/editor_mode.h"

namespace app {

std::unique_ptr<engine::Engine> make_engine(const Options& options) {
  return make_engine(options, Backends{&engine::gl_display(), &engine::sdl_audio()});
}

int run_game(const Options& options, const std::vector<std::string>& command_line) {
  auto eng = make_engine(options);
  // An engine without a RenderSystem passes; the run ends here just when there is one and it
  // reports that it is not ok.
  if (auto* render = eng->system<engine::RenderSystem>(); render && !render->ok()) return 2;
  if (!options.edit.empty()) {
    // Loaded before the editor opens, since options.edit may name a scene by its build index.
    if (!eng->scenes().load_build_list(eng->assets().resolve("build_list.json"))) return 2;
    // A level played from the editor is driven as in the game.
    return game::run_editor(*eng, options.edit, options.exec, [](engine::Console& console) {
      add_interface_commands(console);
      add_play_commands(console);
    });
  }
  return run_program(*eng, options, command_line);
}

int run_tool(const std::vector<std::string>& command) {
  // front() needs at least one word, which main ensures by calling this for a non-empty command.
  if (command.front() == "filter")
    return foundation::run_filter_command({command.begin() + 1, command.end()}, std::cout, std::cerr);
  std::cerr << "ironcog: unknown command \"" << command.front() << "\"\n" << usage_text();
  return 2;
}

}  // namespace app
