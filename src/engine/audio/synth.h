// The recipes of the synthesized sounds (internal to the audio module).
#pragma once

#include <string_view>
#include <vector>

namespace engine::synth {

// Mono samples at 44.1 kHz for a recipe name without the "sound:" prefix; empty when
// there is no such recipe.
std::vector<float> make(std::string_view recipe);

}  // namespace engine::synth
