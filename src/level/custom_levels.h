// The levels made in the editor, beyond the campaign. `assets/custom_levels.txt` lists
// them, one a line: the level's number, its scene's name on the build list and its
// title, separated by tabs. They form group 2 (level n has the code "2" followed by n,
// "21", "22", ...): no campaign code (group 1) begins with a 2, so their records never
// mix with the campaign's. The level select shows a tile for each after the campaign's,
// in the order listed; the editor adds a level when it is first saved.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace game {

inline constexpr int kCustomLevelGroup = 2;
inline constexpr const char* kCustomLevelsFile = "custom_levels.txt";

struct CustomLevel {
  int number = 0;     // within group 2, from 1
  std::string scene;  // its name on the build list
  std::string title;  // shown on its tile
};

// The list kept below `asset_root`, in order (none when there is no file). A line that
// is not a level is logged and skipped, so is a number or a scene listed twice.
std::vector<CustomLevel> read_custom_levels(const std::filesystem::path& asset_root);
// Writes the list anew (a new file renamed over the old); false, with `error`, if it cannot.
bool write_custom_levels(const std::filesystem::path& asset_root, const std::vector<CustomLevel>& levels,
                         std::string& error);
const CustomLevel* find_custom_level(const std::vector<CustomLevel>& levels, std::string_view scene);
// The number a new custom level takes: one past the highest.
int next_custom_level_number(const std::vector<CustomLevel>& levels);

}  // namespace game
