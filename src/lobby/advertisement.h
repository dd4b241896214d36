// The LAN advertisement: the short text a hosting game sends about every 0.6 s so that
// lobbies on the same network can list its match, and how a lobby turns one into the
// caption of its server-browser entry. The three-letter game tag doubles as the version
// check: a text with another tag is listed as coming from an outdated game.
#pragma once

#include <string>
#include <string_view>

#include "lobby/match_mode.h"

namespace foundation {
class Censor;
}

namespace lobby {

inline constexpr int kAdvertisementPort = 47777;
inline constexpr const char* kAdvertisementGroup = "224.0.0.224";
inline constexpr const char* kGameTag = "KVN";
// Every match is played on this port; the advertisement does not carry it.
inline constexpr int kGamePort = 28000;

// What a host tells the network about its match.
struct Advertisement {
  std::string server_name;  // already filtered, at most 10 characters
  int max_connections = 0;
  std::string map_name;     // "Snowy" for the scene "7-Snowy"
  int players = 0;
  int minutes = 0;          // both time fields are 0 without a time limit and once time is up
  int seconds = 0;
  MatchMode mode;           // a plain free-for-all sends no mode field
};

// "Arena:KVN:20:Snowy:3:4:7": seven fields joined by ':', as ASCII (every character outside
// ASCII becomes '?'), no terminator. A team match or one with power-ups adds an eighth, its
// mode ("Arena:KVN:20:Snowy:3:4:7:TP", match_mode.h), which older games pass over.
std::string advertisement_payload(const Advertisement& ad);

// The map's name within a scene name: the part after the first '-' and before any second
// one ("7-Snowy" gives "Snowy"); a name without '-' is its own map name.
std::string map_name_of_scene(std::string_view scene);

// Received bytes as text: ASCII, each byte outside it read as '?'.
std::string decode_ascii(std::string_view bytes);

// How an entry's button is tinted.
enum class EntryLook { Normal, Ended, Outdated };

struct EntryCaption {
  std::string text;
  EntryLook look = EntryLook::Normal;
};

// The browser caption for one advertisement text (a mode field adds ", Team match" and the
// like to a running match's caption). Captions are filtered with symbols on
// (the name in an outdated game's text too: every text a player sees goes through the
// filter).
EntryCaption caption_for_advertisement(std::string_view data, const foundation::Censor& filter);

}  // namespace lobby
