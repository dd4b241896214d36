// The lobby's rules, apart from its screens: the multiplayer user name and server name
// (filtered, at most 10 characters), the host-settings limits per map, the match-length
// label, the random map and what a host without a screen takes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace engine {
class Random;
}
namespace foundation {
class Censor;
}

namespace lobby {

// The map drop-down's choices by index; the last option (5) stands for a random map.
inline constexpr std::array<const char*, 5> kMapScenes{"7-Snowy", "1-Hills", "6-Mountains", "10-Desert", "9-Forest"};
// Most players each choice allows (the random choice allows 10).
inline constexpr std::array<int, 6> kLevelPlayers{20, 9, 14, 16, 25, 10};

// What a host without a screen (a dedicated server) hosts, whatever the panel shows.
inline constexpr int kHeadlessPlayers = 25;
inline constexpr int kHeadlessBots = 6;
// A match length above 30 minutes means no time limit; the slider's top value reads so.
inline constexpr int kUnlimitedMatchLength = 31;

inline constexpr size_t kNameLength = 10;
inline constexpr const char* kDefaultServerName = "KV Server";

// "Tank" followed by a number from 100000000 up to but not including 999999999.
std::string first_visit_username(engine::Random& random);

// A typed name as the lobby keeps it: the word filter in name mode, then at most the
// first 10 characters. Empty when nothing is left.
std::string cleaned_name(std::string_view typed, const foundation::Censor& filter);

// The players allowed on a map choice; an index outside the list gives the random choice's.
int max_players_for_map(int map_index);
// The bots allowed with `players` players: half of them while the other half is below 5,
// else half plus 3, as a whole number (9 allow 4, 10 allow 8, 25 allow 15).
int max_bots_for_players(float players);

// "1 Minute", "Unlimited" for 31, else "N Minutes" (the slider value truncated).
std::string match_length_label(float minutes);

// The map index a host plays: the chosen one, or for the drop-down's last option a random
// index from 0 up to but not including option_count - 2.
int hosted_map_index(int chosen, int option_count, engine::Random& random);
// The scene of a map index, or null above the list.
const char* map_scene(int map_index);

struct HostCounts {
  int players = 0;
  int bots = 0;
};
// Players and bots a host starts with: the sliders' values truncated, or 25 and 6 on a
// process without graphics.
HostCounts host_counts(bool has_graphics, float players_slider, float bots_slider);

}  // namespace lobby
