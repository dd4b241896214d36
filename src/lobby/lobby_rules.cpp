/*
 * Pure functions behind the lobby's settings: they clean names, derive limits and labels, and
 * resolve the map and counts a host uses. Randomness and the word filter are passed in by the
 * caller.
 */
#include "lobby/lobby_rules.h"

#include "engine/math/random.h"
#include "engine/text/utf8.h"
#include "foundation/censor/censor.h"

namespace lobby {

std::string first_visit_username(engine::Random& random) {
  return "Tank" + std::to_string(random.range(100000000, 999999999));
}

std::string cleaned_name(std::string_view typed, const foundation::Censor& filter) {
  std::u32string chars = engine::decode_utf8(filter.CensorText(typed, false));
  // Cut after filtering and on decoded characters, so the limit never splits a multi-byte UTF-8
  // sequence.
  if (chars.size() > kNameLength) chars.resize(kNameLength);
  return engine::encode_utf8(chars);
}

int max_players_for_map(int map_index) {
  if (map_index < 0 || map_index >= int(kLevelPlayers.size())) return kLevelPlayers.back();
  return kLevelPlayers[size_t(map_index)];
}

int max_bots_for_players(float players) {
  const float half = players / 2;
  // The cast drops the fraction: 7 players give a half of 3.5 and so 3 bots.
  return int(players - half < 5 ? half : half + 3);
}

std::string match_length_label(float minutes) {
  const int m = int(minutes);
  if (m == 1) return "1 Minute";
  if (m == kUnlimitedMatchLength) return "Unlimited";
  return std::to_string(m) + " Minutes";
}

int hosted_map_index(int chosen, int option_count, engine::Random& random) {
  // Other choices pass through unchecked; map_scene answers null for an index outside its table.
  if (chosen != option_count - 1) return chosen;
  return random.range(0, option_count - 2);
}

const char* map_scene(int map_index) {
  if (map_index < 0 || map_index >= int(kMapScenes.size())) return nullptr;
  return kMapScenes[size_t(map_index)];
}

HostCounts host_counts(bool has_graphics, float players_slider, float bots_slider) {
  if (!has_graphics) return {kHeadlessPlayers, kHeadlessBots};
  return {int(players_slider), int(bots_slider)};
}

}  // namespace lobby
