// Start-up of the game: the engine with every system and class, the build list, the
// first scene, then either the interactive loop or a console script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/options.h"

namespace engine {
class Engine;
}

namespace app {

const char* version();

// Registers every engine and game class with the class registry (once per process).
void register_all_classes();
// An engine with all systems for the given options (used by tests and benchmarks too).
std::unique_ptr<engine::Engine> make_engine(const Options& options);
// Exit codes: 0 normal, 1 a failed expectation in a script, 2 bad input (options, scene, script).
// `command_line`: the words the options came from (a dedicated server reads them again on SIGHUP).
int run_game(const Options& options, const std::vector<std::string>& command_line = {});
int run_tool(const std::vector<std::string>& command);

}  // namespace app
