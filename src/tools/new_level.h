// A new single-player level as the editor starts it: "_Game Setup" with the level
// controller, the tools and the scene-wide settings, and the template holder "Clone"
// made from the game's template files. The designer then runs Setup.Reset, places the
// pieces, captures and saves.
#pragma once

#include <string>

#include "engine/core/json_document.h"

namespace game {

engine::JsonDocument new_level_document(const std::string& level_name, int group_number, int level_number);

}  // namespace game
