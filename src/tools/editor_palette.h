// What the editor offers for a level of this game: the palette of pieces a designer
// places on the ground (the player's start, enemy tanks, cogs, the end pad, scenery),
// each going under its holder with the name the level tools and the controller expect
// ("Enemy N" under the enemies, "Cog N" under the cogs), and the order of the
// hierarchy's top-level objects: the level's own pieces, then its machinery (the
// controller, the interface, cameras, settings), then the template holder.
#pragma once

#include <vector>

#include "engine/editor/editor_view.h"

namespace game {

std::vector<engine::EditorView::PaletteEntry> level_palette();
int level_hierarchy_rank(const engine::GameObject& root);

}  // namespace game
