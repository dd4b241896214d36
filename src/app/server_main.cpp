// ironcog-server: the dedicated server alone. It hosts the same scenes, rules and console as
// `ironcog --server` but links no window, graphics or sound library: the match, physics,
// navigation, the network and the operators' endpoint, on the null devices.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "app/engine_setup.h"
#include "app/list_service_entry.h"
#include "app/options.h"
#include "engine/core/engine.h"

int main(int argc, char** argv) {
  // --server and --headless are implied; the words are read again on SIGHUP.
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = app::resolve_options(args, error, app::Program::Server);
  if (!options) {
    std::cerr << "ironcog-server: " << error << "\n" << app::usage_text(app::Program::Server);
    return 2;
  }
  if (options->show_help) {
    std::cout << app::usage_text(app::Program::Server);
    return 0;
  }
  if (options->show_version) {
    std::cout << "ironcog-server " << app::version() << "\n";
    return 0;
  }
  if (options->list_service) return app::run_list_service(*options);
  auto eng = app::make_engine(*options, app::Backends{.draws = false});
  return app::run_program(*eng, *options, args);
}
