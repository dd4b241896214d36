// The full game's start-up: the engine with the window and sound back ends, the editor, the
// operator tools; the dedicated server runs here too (--server), as in the server-only program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "app/options.h"

namespace engine {
class Engine;
}

namespace app {

// An engine with all systems and the window and sound back ends (used by tests and benchmarks too).
std::unique_ptr<engine::Engine> make_engine(const Options& options);
// Exit codes: 0 normal, 1 a failed expectation in a script, 2 bad input (options, scene, script).
// `command_line`: the words the options came from (a dedicated server reads them again on SIGHUP).
int run_game(const Options& options, const std::vector<std::string>& command_line = {});
int run_tool(const std::vector<std::string>& command);

}  // namespace app
