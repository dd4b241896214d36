/*
 * Turns the tab-separated list of editor-made levels into CustomLevel records and back, and
 * answers which entry has a given scene and which number comes next. Reading drops a bad or
 * repeated line and goes on with the rest, so the vector it returns has unique numbers and scenes.
 * Nothing is kept between calls: a read parses the file again, and a write replaces the whole file
 * from the vector it is given.
 */
#include "level/custom_levels.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <set>

#include "engine/log/log.h"
#include "engine/core/scene_writer.h"

namespace game {

namespace {

constexpr int kMaxNumber = 9999;
constexpr std::size_t kMaxLevels = 1000;

// Tabs and line breaks would split a line of the file.
std::string one_line(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace

std::vector<CustomLevel> read_custom_levels(const std::filesystem::path& asset_root) {
  const std::filesystem::path file = asset_root / kCustomLevelsFile;
  std::vector<CustomLevel> out;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return out;
  std::ifstream in(file);
  std::set<int> numbers;
  std::set<std::string> scenes;
  int line_number = 0;
  // The bound counts accepted levels, so comments and skipped lines do not use it up.
  for (std::string line; std::getline(in, line) && out.size() < kMaxLevels;) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    // For "3\tarena\tThe Arena", a is 1 and b is 7. Without a second tab b is npos and the scene
    // doubles as the title.
    const std::size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    CustomLevel level;
    const char* first = line.data();
    auto parsed = std::from_chars(first, first + (a == std::string::npos ? line.size() : a), level.number);
    // from_chars stops at the first character it cannot use, so it must have reached the tab: "3x"
    // would otherwise pass as 3. The npos test comes first because first + a is meaningless
    // without a tab.
    const bool number_ok = a != std::string::npos && parsed.ec == std::errc() && parsed.ptr == first + a &&
                           level.number >= 1 && level.number <= kMaxNumber;
    if (number_ok) {
      level.scene = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
      level.title = b == std::string::npos ? level.scene : line.substr(b + 1);
    }
    const std::string where = file.string() + ":" + std::to_string(line_number) + ": ";
    if (!number_ok || level.scene.empty()) {
      engine::log_error(where + "expected a number (1 to " + std::to_string(kMaxNumber) +
                        "), a tab and a scene's name; the line is skipped");
      continue;
    }
    if (numbers.count(level.number) || scenes.count(level.scene)) {
      engine::log_error(where + "level " + std::to_string(level.number) + " (" + level.scene +
                        ") is listed already; the line is skipped");
      continue;
    }
    // Recorded only once a line is accepted, so a skipped line never blocks a later one; of two
    // duplicates the first stays.
    numbers.insert(level.number);
    scenes.insert(level.scene);
    out.push_back(std::move(level));
  }
  return out;
}

bool write_custom_levels(const std::filesystem::path& asset_root, const std::vector<CustomLevel>& levels,
                         std::string& error) {
  std::string text =
      "# Levels made in the editor (group 2): number, scene on the build list, title; tab-separated.\n";
  for (const CustomLevel& l : levels)
    text += std::to_string(l.number) + "\t" + one_line(l.scene) + "\t" + one_line(l.title) + "\n";
  return engine::replace_file_atomically(asset_root / kCustomLevelsFile, text, error);
}

// The result points into `levels` and is valid only while that vector is alive and unchanged.
const CustomLevel* find_custom_level(const std::vector<CustomLevel>& levels, std::string_view scene) {
  for (const CustomLevel& l : levels)
    if (l.scene == scene) return &l;
  return nullptr;
}

// Gaps are not filled: numbers 1 and 4 give 5, and an empty list gives 1.
int next_custom_level_number(const std::vector<CustomLevel>& levels) {
  int highest = 0;
  for (const CustomLevel& l : levels) highest = std::max(highest, l.number);
  return highest + 1;
}

}  // namespace game
