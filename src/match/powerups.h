// The power-ups a match may have, without any scene: their kinds, their names in scene files
// and on screen, how long each lasts and how soon a taken pick-up comes back.
#pragma once

#include <optional>
#include <string_view>

namespace game::powerups {

enum Kind : int { kRepair = 0, kRapidFire = 1, kShield = 2, kSpeed = 3 };
inline constexpr int kKinds = 4;

// A pick-up comes back this long after it was taken.
inline constexpr double kRespawnSeconds = 20;
// A tank takes a pick-up when its centre comes this near (across the ground, and within
// `kReachHeight` above or below).
inline constexpr float kReach = 2.8f;
inline constexpr float kReachHeight = 3;
// How long each lasting power-up lasts (repair is at once).
double seconds_of(int kind);

// "repair", "rapid_fire", "shield", "speed" (the scene files' words), or none.
std::optional<int> kind_named(std::string_view word);
std::string_view word_of(int kind);
// "Repair", "Rapid fire", "Shield", "Speed boost".
std::string_view caption_of(int kind);

}  // namespace game::powerups
