// ironcog: the game, the dedicated server and the operator tools in one binary.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "app/list_service_entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = app::resolve_options(args, error);
  if (!options) {
    std::cerr << "ironcog: " << error << "\n" << app::usage_text();
    return 2;
  }
  // Help and version are answered after the whole line has parsed, so a bad option beside --help
  // still ends with 2. Given both, help wins.
  if (options->show_help) {
    std::cout << app::usage_text();
    return 0;
  }
  if (options->show_version) {
    std::cout << "ironcog " << app::version() << "\n";
    return 0;
  }
  if (!options->command.empty()) return app::run_tool(options->command);
  if (options->list_service) return app::run_list_service(*options);
  // Passes the words as typed, without those merged in from the options file.
  return app::run_game(*options, args);
}
