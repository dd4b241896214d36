// The level-select tiles of the main menu: a tile per level below one container, named
// "LevelTile" + level number, each with a button, a "Locked" badge and the cog icons
// "Cog 1" to "Cog 3". Tiles start locked; the lay-out only ever unlocks and shows. The
// levels made in the editor follow the campaign's tiles with tiles of their own,
// "CustomTile" + their number, made from the same template when the menu starts.
#pragma once

#include <string>
#include <vector>

#include "level/custom_levels.h"

namespace engine {
class Engine;
class GameObject;
class PreferenceStore;
}  // namespace engine

namespace frontend {

inline constexpr const char* kTilePrefix = "LevelTile";
inline constexpr const char* kCustomTilePrefix = "CustomTile";
inline constexpr const char* kTileTemplate = "templates/menu_tile.json";
// A tile and the gap after it, in the content's units.
inline constexpr float kTileStride = 222;

inline std::string tile_name(int level) { return kTilePrefix + std::to_string(level); }
inline std::string custom_tile_name(int number) { return kCustomTilePrefix + std::to_string(number); }

// Unlocks the tiles of group `group`'s playable levels (its stored unlock count, at
// least 1 for group 1) and shows each one's best cogs. Returns the unlock count. A count
// beyond the last tile logs "Error with saved level file" and leaves the rest as it is.
int lay_out_group(const engine::PreferenceStore& store, engine::GameObject* content, int group);

// Makes a tile pressable, removes its lock badge and shows `cogs` of its three cog icons.
void unlock_tile(engine::GameObject& tile, int cogs);

// Whether a custom level is playable: the first one always, then each once the one
// before it is finished (its best time is stored) or the group's unlock count reaches it.
bool custom_level_unlocked(const engine::PreferenceStore& store, const std::vector<game::CustomLevel>& levels,
                           std::size_t index);

// Adds a tile for each custom level after the campaign's tiles in `content` (its button
// starts the level through StartMenu.LoadCustom), unlocked and showing its cogs as the
// campaign's are, and widens the content to hold them. Returns the tiles made.
int lay_out_custom_levels(engine::Engine& engine, engine::GameObject& content,
                          const std::vector<game::CustomLevel>& levels);

}  // namespace frontend
