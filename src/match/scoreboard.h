// The arithmetic of a match's end: each participant's accuracy and score, the ranked
// scoreboard, the next map drawn by how many took part, the maps' player caps and the bot
// target the next map starts with. Pure functions; the match's objects feed them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Random;
}

namespace game::scoreboard {

// One participant's tallies as the host counted them.
struct Tally {
  std::string name;  // the participant name (second word of the object name)
  int deaths = 0;
  int shots = 0;
  int hits = 0;
  int kills = 0;
};

// hits / shots × 100 in single precision, truncated toward zero; 0 without shots or hits.
int accuracy(int shots, int hits);
// hits / shots × hits + 8 × (kills − deaths) in single precision, truncated toward zero;
// 8 × (kills − deaths) without shots or hits. May be negative.
int score(int shots, int hits, int kills, int deaths);

// Each score's rank: its first position in the scores sorted highest first, so equal
// scores share a rank (10, 10, 5 → 0, 0, 2).
std::vector<int> ranks(const std::vector<int>& scores);

// The scoreboard as it travels to the clients: parallel columns, best first. Every column
// but `score` is reordered by one permutation; `score` is the descending score list.
struct Board {
  std::vector<std::string> names;
  std::vector<int> kills;
  std::vector<int> deaths;
  std::vector<int> accuracy;
  std::vector<int> hits;
  std::vector<int> score;

  std::size_t size() const { return names.size(); }
};

// Ranks the participants (those of equal rank keep their joining order).
Board rank(const std::vector<Tally>& participants);

// The maps a match rotates through, by their index in the end panel's drop-down: larger
// maps first.
struct MapEntry {
  std::string_view scene;
  int player_cap;
};
inline constexpr std::array<MapEntry, 5> kMaps{{
    {"10-Desert", 25},
    {"7-Snowy", 20},
    {"9-Forest", 16},
    {"6-Mountains", 14},
    {"1-Hills", 9},
}};

// The drop-down index of a map scene, or none for a scene that is not a match map.
std::optional<int> map_index(std::string_view scene);
// The scene of drop-down index `index` (clamped into the table).
std::string_view map_scene(int index);
// The stored "MaxPlayers" limited to the cap of map `index`.
int capped_players(int index, int stored_max_players);

// How many maps (from index 0) suit `participants`: 4 on a headless host, else 1 from 21
// participants, 2 from 17, 3 from 15, 4 from 10 and all 5 below 10.
int suitable_maps(int participants, bool headless);
// The next map's index, drawn uniformly among the suitable ones.
int draw_next_map(int participants, bool headless, engine::Random& random);

// The bots the next map fills up to for `max_players` connections: half of them, three
// more when the other half exceeds 4, never more than the host's bot setting.
int bot_target(int max_players, int host_max_bots);

}  // namespace game::scoreboard
