// The recipes of the synthesized sounds (internal to the audio module). Each recipe
// knows its length without being made, so that the null device can keep the logical
// state of a sound (when it ends) without spending any time on its samples.
#pragma once

#include <string_view>
#include <vector>

namespace engine::synth {

struct Recipe {
  std::string_view name;          // without the "sound:" prefix
  std::size_t samples;            // exactly what make() returns, at 44.1 kHz
  std::vector<float> (*make)();
};

// Every recipe, in a fixed order.
const std::vector<Recipe>& recipes();
// The recipe of that name (without "sound:"), or null.
const Recipe* find(std::string_view name);

}  // namespace engine::synth
