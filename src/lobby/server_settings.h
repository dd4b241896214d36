// What an operator sets for a dedicated server on its command line: the server's name, the
// map, the most players, the bots, the match length, teams and power-ups, and the game port. The lobby puts them
// on its host-settings panel and hosts with them, so they are stored exactly as a host's
// choices made on the panel are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lobby/advertisement.h"

namespace engine {
class Engine;
}

namespace lobby {

struct ServerSettings {
  std::optional<std::string> server_name;  // as typed; filtered and cut like the panel's
  std::optional<int> map;                  // a map choice, 0-4, or 5 for a random one
  std::optional<int> max_players;
  std::optional<int> bots;
  std::optional<int> match_length;         // minutes, 1-30, or 31 for no limit
  bool teams = false;                      // --team: a team match
  bool powerups = false;                   // --powerups: power-ups on the map
  int port = kGamePort;
  // Also take browsers' WebSocket connections on this TCP port (--websocket-port); off when unset.
  std::optional<int> websocket_port;
  // Where the server's LAN advertisement goes ("a.b.c.d" or "a.b.c.d:port", comma-separated on
  // the command line); empty: every local network's broadcast address and the group.
  std::vector<std::string> advertise;
  // The list services the server registers with ("https://host[:port]", --register-with,
  // repeatable); none by default.
  std::vector<std::string> register_with;
};

// Reads one server option's value into `settings`; false with `error` set when it does not fit.
bool parse_server_option(std::string_view option, std::string_view value, ServerSettings& settings, std::string& error);
// Checks the options against each other: players within the map's most, bots within what
// those players allow. False with `error` set.
bool check_server_settings(const ServerSettings& settings, std::string& error);

// The settings a dedicated server's engine hosts with (`ironcog --server ...`), set at
// start-up and when the options are read again.
void set_server_settings(engine::Engine& engine, ServerSettings settings);
const ServerSettings& server_settings(engine::Engine& engine);

}  // namespace lobby
