// The ironcog command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lobby/server_settings.h"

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
  std::string edit;     // a scene to open in the editor (a build index, a name or a file)
  std::optional<std::uint64_t> seed;
  // Dedicated server, for operators (docs/running-servers.md).
  std::optional<int> metrics_port;            // the health and metrics endpoint; off unless set
  std::string metrics_address = "127.0.0.1";  // where it listens
  std::string options_file;                   // more options, read at start and on SIGHUP
  lobby::ServerSettings server_settings;      // --server-name, --map, ... (the match it hosts)
  bool show_version = false;
  bool show_help = false;
  std::vector<std::string> command;  // a tool sub-command and its words ("filter", ...)
};

// Parses argv; on an error returns nothing and sets `error`.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error);
std::string usage_text();
// The words of an options file: "name = value" or "name" a line, '#' comments, each name
// a long option without its dashes ("metrics-port = 9100" reads as "--metrics-port", "9100").
// On an error returns nothing and sets `error`.
std::optional<std::vector<std::string>> read_options_file(const std::string& path, std::string& error);
// The options of the command line, with those of its options file (if any) first, so that the
// command line wins.
std::optional<Options> resolve_options(const std::vector<std::string>& args, std::string& error);
// $XDG_DATA_HOME/ironcog, or ~/.local/share/ironcog.
std::string default_profile_dir();

}  // namespace app
