// The ironcog command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
  bool headless = false;
  bool server = false;
  bool real_time = false;
  bool windowed = false;
  bool fullscreen = false;
  std::optional<std::pair<int, int>> resolution;
  std::string profile;  // empty: the default profile folder
  std::string exec;     // a script file, or "-" for standard input
  std::string scene;    // a build index or a scene name
  std::optional<std::uint64_t> seed;
  bool show_version = false;
  bool show_help = false;
  std::vector<std::string> command;  // a tool sub-command and its words ("filter", ...)
};

// Parses argv; on an error returns nothing and sets `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();
// $XDG_DATA_HOME/ironcog, or ~/.local/share/ironcog.
std::string default_profile_dir();

}  // namespace app
