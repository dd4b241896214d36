// The command lines of both programs (ironcog and ironcog-server) and the options file, read
// through one table of options (options.cpp): an option is one entry there, with its value's
// name, its help and the programs that take it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/http/http_url.h"
#include "lobby/server_settings.h"

namespace app {

// Which program reads the command line: the options it takes and its --help differ.
enum class Program { Game, Server };

struct Options {
  Program program = Program::Game;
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
  engine::http::ClientTrust online_trust;     // --ca-file, --allow-plain-http (requests to list services)
  // The list service (docs/running-servers.md): a process of its own, no game.
  bool list_service = false;
  std::string http_address = "127.0.0.1";
  int http_port = 8080;
  std::vector<std::string> trusted_proxies;  // --trust-proxy, repeatable
  std::string tls_certificate_file, tls_key_file;  // --tls-certificate, --tls-key: HTTPS
  std::string relay;              // --relay A:P, the TURN relay players host through
  std::string relay_secret_file;  // --relay-secret-file, the secret shared with it (or IRONCOG_RELAY_SECRET)
  bool show_version = false;
  bool show_help = false;
  std::vector<std::string> command;  // a tool sub-command and its words ("filter", ...)
};

// The largest options file read; a larger one (or anything but a regular file) is refused.
inline constexpr std::size_t kMaxOptionsFileBytes = 64 * 1024;

// Parses argv; on an error returns nothing and sets `error`. The server program implies
// --server and --headless.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error,
                                     Program program = Program::Game);
std::string usage_text(Program program = Program::Game);
// The words of an options file: "name = value" or "name" a line, '#' comments, each name
// a long option without its dashes ("metrics-port = 9100" reads as "--metrics-port", "9100").
// The file must be a regular file of at most kMaxOptionsFileBytes. On an error returns
// nothing and sets `error`.
std::optional<std::vector<std::string>> read_options_file(const std::string& path, std::string& error);
// The options of the command line, with those of its options file (if any) first, so that the
// command line wins.
std::optional<Options> resolve_options(const std::vector<std::string>& args, std::string& error,
                                       Program program = Program::Game);
// $XDG_DATA_HOME/ironcog, or ~/.local/share/ironcog.
std::string default_profile_dir();

}  // namespace app
