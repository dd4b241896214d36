/*
 * Holds the table behind the kind look-ups, where a number outside it gives zero or empty text
 * instead of a read past the end.
 */
#include "match/powerups.h"

#include <array>

namespace game::powerups {

namespace {

struct KindInfo {
  std::string_view word;
  std::string_view caption;
  double seconds;
};
// A row's position is its Kind number, so kind 2 reads the shield row and its 6 seconds; the rows
// must keep the enum's order.
constexpr std::array<KindInfo, kKinds> kInfo{{
    {"repair", "Repair", 0},
    {"rapid_fire", "Rapid fire", 8},
    {"shield", "Shield", 6},
    {"speed", "Speed boost", 8},
}};

const KindInfo* info(int kind) { return kind >= 0 && kind < kKinds ? &kInfo[std::size_t(kind)] : nullptr; }

}  // namespace

double seconds_of(int kind) { return info(kind) ? info(kind)->seconds : 0; }

std::optional<int> kind_named(std::string_view word) {
  for (int k = 0; k < kKinds; ++k)
    if (kInfo[std::size_t(k)].word == word) return k;
  return std::nullopt;
}

std::string_view word_of(int kind) { return info(kind) ? info(kind)->word : ""; }
std::string_view caption_of(int kind) { return info(kind) ? info(kind)->caption : ""; }

}  // namespace game::powerups
