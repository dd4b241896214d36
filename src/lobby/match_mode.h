// What a match plays beyond the free-for-all: two teams, power-ups to pick up, or both. The
// lobby stores the host's choice under "IsTeam" and "Powerups" when it hosts (a dedicated
// server's --team and --powerups set the panel's toggles it hosts from); the server's match,
// its advertisement and its listing read it from there, and the match tells its clients.
#pragma once

#include <string>
#include <string_view>

namespace engine {
class PreferenceStore;
}

namespace lobby {

struct MatchMode {
  bool teams = false;
  bool powerups = false;

  bool plain() const { return !teams && !powerups; }
  friend bool operator==(const MatchMode&, const MatchMode&) = default;
};

// The mode the lobby stored when this peer last hosted.
MatchMode stored_match_mode(const engine::PreferenceStore& store);

// The advertisement's mode field: "T" for teams, "P" for power-ups, "TP" for both, empty for a
// plain free-for-all (whose advertisement then has no such field at all).
std::string mode_field(const MatchMode& mode);
MatchMode parse_mode_field(std::string_view field);

// What a server list says of the mode: "Team match", "Power-ups", "Team match, power-ups",
// or empty for a plain free-for-all.
std::string mode_caption(const MatchMode& mode);

}  // namespace lobby
