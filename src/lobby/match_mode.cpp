/*
 * Turns a match mode into its stored, advertised and displayed forms, and reads the first two
 * back.
 */
#include "lobby/match_mode.h"

#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace lobby {

MatchMode stored_match_mode(const engine::PreferenceStore& store) {
  // Only a stored 1 switches a mode on; any other number leaves it off.
  return {store.get_int(keys::IsTeam) == 1, store.get_int(keys::Powerups) == 1};
}

std::string mode_field(const MatchMode& mode) {
  std::string field;
  if (mode.teams) field += 'T';
  if (mode.powerups) field += 'P';
  return field;
}

MatchMode parse_mode_field(std::string_view field) {
  // Order and other letters do not matter: "PT" reads like "TP".
  return {field.find('T') != std::string_view::npos, field.find('P') != std::string_view::npos};
}

std::string mode_caption(const MatchMode& mode) {
  if (mode.teams && mode.powerups) return "Team match, power-ups";
  if (mode.teams) return "Team match";
  if (mode.powerups) return "Power-ups";
  return {};
}

}  // namespace lobby
