// The level-select tiles of the main menu: a tile per level below one container, named
// "LevelTile" + level number, each with a button, a "Locked" badge and the cog icons
// "Cog 1" to "Cog 3". Tiles start locked; the lay-out only ever unlocks and shows.
#pragma once

#include <string>

namespace engine {
class GameObject;
class PreferenceStore;
}  // namespace engine

namespace frontend {

inline constexpr const char* kTilePrefix = "LevelTile";

inline std::string tile_name(int level) { return kTilePrefix + std::to_string(level); }

// Unlocks the tiles of group `group`'s playable levels (its stored unlock count, at
// least 1 for group 1) and shows each one's best cogs. Returns the unlock count. A count
// beyond the last tile logs "Error with saved level file" and leaves the rest as it is.
int lay_out_group(const engine::PreferenceStore& store, engine::GameObject* content, int group);

// Makes a tile pressable, removes its lock badge and shows `cogs` of its three cog icons.
void unlock_tile(engine::GameObject& tile, int cogs);

}  // namespace frontend
