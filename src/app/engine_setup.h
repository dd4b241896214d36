// What both programs (the full game and the dedicated server) build an engine from: every
// class, every system, the first scene, the console's commands, and the loop with the
// dedicated server's operations around it. The devices come from the program: the full game
// passes its window and sound back ends, the server-only program none.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

namespace engine {
class Console;
class Engine;
struct AudioBackend;
struct DisplayBackend;
}  // namespace engine

namespace app {

const char* version();

struct Backends {
  const engine::DisplayBackend* display = nullptr;  // none: the null device
  const engine::AudioBackend* audio = nullptr;      // none: the null device
  // False for a program that never draws: meshes without triangles, pictures without pixels.
  bool draws = true;
};

// Registers every engine and game class with the class registry (once per process).
void register_all_classes();
// An engine with all systems for the given options, drawing and sounding through `backends`.
std::unique_ptr<engine::Engine> make_engine(const Options& options, const Backends& backends);
// Loads the build list and the first scene (--scene, else build index 0); false with an error line.
bool load_first_scene(engine::Engine& eng, const std::string& scene);
// The console words that press the interface ("click PATH") and take a picture ("screenshot").
void add_interface_commands(engine::Console& console);
// "drive TARGET [WITHIN [SECONDS]]": the player's tank driven through the input axes.
void add_play_commands(engine::Console& console);
// All of them, the network's ("host", "connect", ...) and the pointer's: a script's words.
void add_game_commands(engine::Console& console);
// Runs a console script (a file, or "-" for standard input); the exit code of the script.
int run_script(engine::Engine& eng, const std::string& file);
// The first scene, then a console script (--exec) or the paced loop, with the dedicated server's
// operations around it when it is one. `command_line`: the words the options came from (a
// dedicated server reads them again on SIGHUP). Exit codes: 0, 1 a failed script expectation,
// 2 bad input.
int run_program(engine::Engine& eng, const Options& options, const std::vector<std::string>& command_line);

}  // namespace app
