/*
 * Turns a dedicated server's command-line options into a ServerSettings and keeps one per engine.
 * parse_server_option takes one option at a time and tests its value alone, against limits that do
 * not depend on the other options. check_server_settings then compares players with the map and
 * bots with players, so it has to run once all options are read. A failure in either returns false
 * and leaves a message in `error`.
 */
#include "lobby/server_settings.h"

#include <array>
#include <algorithm>
#include <charconv>

#include "engine/core/engine.h"
#include "engine/http/http_url.h"
#include "engine/os/ipv4.h"

#include "lobby/lobby_rules.h"

namespace lobby {

namespace {

// The map names an operator may give, in the drop-down's order.
constexpr std::array<std::string_view, 6> kMapNames{"snowy", "hills", "mountains", "desert", "forest", "random"};

// The parse must reach the end of the text, so "12a" gives nothing, as do an empty text and a
// number too big for int; "-3" passes and is left to the caller's range.
std::optional<int> whole_number(std::string_view text) {
  int n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

}  // namespace

bool parse_server_option(std::string_view option, std::string_view value, ServerSettings& settings, std::string& error) {
  const std::string name(option);
  auto in_range = [&](int lo, int hi, const char* what) -> std::optional<int> {
    const auto n = whole_number(value);
    if (!n || *n < lo || *n > hi) {
      error = name + " needs " + what + " from " + std::to_string(lo) + " to " + std::to_string(hi) + ", got \"" +
              std::string(value) + "\"";
      return std::nullopt;
    }
    return n;
  };
  if (option == "--server-name") {
    if (value.empty()) {
      error = "--server-name needs a name";
      return false;
    }
    settings.server_name = std::string(value);
    return true;
  }
  if (option == "--map") {
    const std::string wanted = lower(value);
    // A map's index in kMapNames is the value stored, so the order there must stay: "Desert" and
    // "3" both give 3, while "03" matches nothing.
    for (size_t i = 0; i < kMapNames.size(); ++i)
      if (wanted == kMapNames[i] || wanted == std::to_string(i)) {
        settings.map = int(i);
        return true;
      }
    error = "--map needs snowy, hills, mountains, desert, forest or random, got \"" + std::string(value) + "\"";
    return false;
  }
  if (option == "--match-length") {
    if (lower(value) == "unlimited") {
      settings.match_length = kUnlimitedMatchLength;
      return true;
    }
    // The top number is kept back as the mark for no limit, so 30 is the longest length that can
    // be typed as a number.
    const auto n = in_range(1, kUnlimitedMatchLength - 1, "minutes");
    if (!n) {
      error += " (or unlimited)";
      return false;
    }
    settings.match_length = n;
    return true;
  }
  // Flags: a team match, power-ups.
  if (option == "--team" || option == "--powerups") {
    if (!value.empty()) {
      error = name + " takes no value, got \"" + std::string(value) + "\"";
      return false;
    }
    (option == "--team" ? settings.teams : settings.powerups) = true;
    return true;
  }
  // The assignment comes before the test, so a refused value also clears a number set earlier; the
  // two port options keep theirs.
  if (option == "--max-players") return (settings.max_players = in_range(2, kHeadlessPlayers, "a number")).has_value();
  if (option == "--bots") return (settings.bots = in_range(0, max_bots_for_players(kHeadlessPlayers), "a number")).has_value();
  if (option == "--advertise") {
    std::vector<std::string> list;
    for (size_t start = 0; start <= value.size();) {
      const size_t comma = std::min(value.find(',', start), value.size());
      const std::string_view one = value.substr(start, comma - start);
      const auto colon = one.find(':');
      const auto address = engine::os::Ipv4Address::parse(one.substr(0, colon));
      const auto port = colon == std::string_view::npos ? std::optional<int>(kAdvertisementPort) : whole_number(one.substr(colon + 1));
      if (!address || !port || *port < 1 || *port > 65535) {
        error = "--advertise needs addresses as a.b.c.d or a.b.c.d:port, separated by commas, got \"" + std::string(value) + "\"";
        return false;
      }
      list.emplace_back(one);
      start = comma + 1;
    }
    // Reached only when every piece has passed; a repeated --advertise replaces the list, while
    // --register-with adds to its own.
    settings.advertise = std::move(list);
    return true;
  }
  if (option == "--register-with") {
    if (!engine::http::parse_url(value, error)) {
      error = "--register-with needs a list service's https://host[:port] address: " + error;
      return false;
    }
    settings.register_with.emplace_back(value);
    return true;
  }
  if (option == "--websocket-port") {
    const auto n = in_range(1, 65535, "a port");
    if (n) settings.websocket_port = *n;
    return n.has_value();
  }
  if (option == "--port") {
    const auto n = in_range(1, 65535, "a port");
    if (n) settings.port = *n;
    return n.has_value();
  }
  error = "unknown server option \"" + name + "\"";
  return false;
}

bool check_server_settings(const ServerSettings& settings, std::string& error) {
  const int map = settings.map.value_or(0);
  // Unset options count as map 0 and kHeadlessPlayers here, so bots are checked even when no
  // player count was given.
  const int players = settings.max_players.value_or(kHeadlessPlayers);
  if (settings.max_players && players > max_players_for_map(map)) {
    error = "--max-players " + std::to_string(players) + " is more than the map allows (" +
            std::to_string(max_players_for_map(map)) + ")";
    return false;
  }
  if (settings.bots && *settings.bots > max_bots_for_players(float(players))) {
    error = "--bots " + std::to_string(*settings.bots) + " is more than " + std::to_string(players) +
            " players allow (" + std::to_string(max_bots_for_players(float(players))) + ")";
    return false;
  }
  return true;
}

void set_server_settings(engine::Engine& engine, ServerSettings settings) {
  engine.local<ServerSettings>() = std::move(settings);
}
const ServerSettings& server_settings(engine::Engine& engine) { return engine.local<ServerSettings>(); }

}  // namespace lobby
