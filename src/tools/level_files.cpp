/*
 * Turns the word given for editing into a scene file, then keeps the build list and the custom
 * levels' list in step with what is saved. The word is tried as a build index, a scene name, a
 * .json path and last as a new level's name. The rules from level_save_rules are consulted with
 * the scene and file of a save, and record_saved_level follows once the file is written. Both
 * compare against the engine's build list and against the custom list, which is read from disk
 * again at each call. Files are matched by canonical path, custom levels by scene name.
 */
#include "tools/level_files.h"

#include <algorithm>
#include <cctype>

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/json_document.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_writer.h"
#include "level/custom_levels.h"
#include "level/game_control.h"

namespace game {

namespace {

constexpr std::size_t kMaxNameLength = 64;

// Lower-cases byte by byte. The lambda takes unsigned char because tolower is undefined for
// negative char values.
std::string folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  // weakly_canonical accepts a path whose last parts do not exist yet, so a level not saved so far
  // can be compared too. An error on either side counts as a different file.
  std::error_code ec1, ec2;
  const auto ca = std::filesystem::weakly_canonical(a, ec1), cb = std::filesystem::weakly_canonical(b, ec2);
  return !ec1 && !ec2 && ca == cb;
}

// The build-list entry whose file is `file`, or -1.
int listed_index(engine::Engine& engine, const std::filesystem::path& file) {
  const auto& list = engine.scenes().build_list();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_file(engine.assets().resolve(list[i].file), file)) return int(i);
  return -1;
}

// Null when the scene has no "_Game Setup" or when that object carries no GameControl, as in a
// multiplayer level. Callers treat null as "no number to check or copy", not as an error.
GameControl* level_controller(const engine::Scene& scene) {
  engine::GameObject* setup = scene.find_path("/_Game Setup");
  return setup ? setup->get_component<GameControl>() : nullptr;
}

}  // namespace

std::string new_level_name_problem(engine::Engine& engine, const std::string& name) {
  auto plain = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (name.empty()) return "a new level needs a name";
  if (name.size() > kMaxNameLength) return "a level's name has at most " + std::to_string(kMaxNameLength) + " characters";
  for (char c : name)
    if (!plain(c) && c != '-' && c != '_' && c != ' ')
      return "a level's name is letters, digits, spaces, - and _ (it becomes its file's name)";
  // front and back need a non-empty name, which the first check ensures.
  if (!plain(name.front()) || !plain(name.back())) return "a level's name begins and ends with a letter or a digit";
  // Both scans compare folded names, so an identical name is refused as well: with "Arena" listed,
  // "arena" and "Arena" both fold to "arena" and are turned down.
  const std::string key = folded(name);
  for (const auto& e : engine.scenes().build_list())
    if (folded(e.name) == key) return "\"" + name + "\" differs from the scene \"" + e.name + "\" only in letter case";
  // Files are scanned besides the list because a scene file may lie in the folder without being
  // listed. With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(engine.assets().resolve("scenes"), ec))
    if (entry.path().extension() == ".json" && folded(entry.path().stem().string()) == key)
      return "\"" + name + "\" differs from the file scenes/" + entry.path().filename().string() +
             " only in letter case";
  return {};
}

std::optional<EditTarget> resolve_edit_target(engine::Engine& engine, const std::string& word, std::string& error) {
  const auto& list = engine.scenes().build_list();
  const auto& assets = engine.assets();
  EditTarget t;
  // One to nine digits make at most 999999999, which fits an int, so stoi cannot overflow. Such a
  // word is settled here: out of range it is an error, and it is not tried as a name.
  if (!word.empty() && word.size() < 10 && word.find_first_not_of("0123456789") == std::string::npos) {
    const int index = std::stoi(word);
    if (index >= int(list.size())) {
      error = "Scene with build index " + word + " is not in the build list";
      return std::nullopt;
    }
    return EditTarget{list[size_t(index)].name, assets.resolve(list[size_t(index)].file), index, false};
  }
  if (int index = engine.scenes().index_of(word); index >= 0)
    return EditTarget{word, assets.resolve(list[size_t(index)].file), index, false};
  if (std::filesystem::path(word).extension() == ".json") {
    t.file = assets.resolve(word);
    // A path that does not exist under the assets is taken relative to the working directory
    // instead.
    if (!std::filesystem::exists(t.file)) t.file = std::filesystem::absolute(word);
    t.name = t.file.stem().string();
    // A listed file takes the list's name, which may differ from its stem, because the custom
    // levels and the later saving steps look a level up by that name.
    if (const int index = listed_index(engine, t.file); index >= 0) t.build_index = index, t.name = list[size_t(index)].name;
    if (!std::filesystem::exists(t.file)) {
      error = word + ": there is no such scene file";
      return std::nullopt;
    }
    return t;
  }
  // What is left can only be a new level. Nothing is created on disk here: the target just says
  // where the first save will write.
  if (std::string why = new_level_name_problem(engine, word); !why.empty()) {
    error = "\"" + word + "\" is neither a scene of the build list nor a name for a new level: " + why;
    return std::nullopt;
  }
  t.name = word;
  t.file = assets.resolve("scenes/" + word + ".json");
  t.is_new = true;
  return t;
}

bool add_to_build_list(engine::Engine& engine, const std::string& name, const std::filesystem::path& file,
                       std::string& error) {
  const auto list_file = engine.assets().resolve("build_list.json");
  std::error_code ec;
  // A file outside the asset folder comes out with leading dots, such as "../other/a.json", and
  // one with no relative path at all comes out empty; both are refused.
  std::filesystem::path relative = std::filesystem::relative(file, engine.assets().root(), ec);
  if (ec || relative.empty() || relative.string().rfind("..", 0) == 0) {
    error = file.string() + " is not under the asset folder, so the build list cannot name it";
    return false;
  }
  // This is a copy, so the engine's own list stays as it was until the new text is on disk.
  auto entries = engine.scenes().build_list();
  for (const auto& e : entries)
    if (std::filesystem::path(e.file) == relative) return true;
  entries.push_back({name, relative.generic_string()});
  std::string text = "{\n  \"scenes\": [\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    text += "    {\"name\": " + engine::JsonDocument::quote(entries[i].name) +
            ", \"file\": " + engine::JsonDocument::quote(entries[i].file) + "}";
    text += i + 1 < entries.size() ? ",\n" : "\n";
  }
  text += "  ]\n}\n";
  // The disk comes first: if the write fails, the list in memory still agrees with the old file.
  if (!engine::replace_file_atomically(list_file, text, error)) return false;
  engine.scenes().set_build_list(std::move(entries));
  engine::log_info("Added " + name + " to the build list at index " + std::to_string(engine.scenes().build_list().size() - 1));
  return true;
}

engine::SaveRules level_save_rules(engine::Engine& engine, const std::string& scene_name,
                                   const std::filesystem::path& own_file) {
  engine::SaveRules rules;
  engine::Engine* e = &engine;
  // Holds the engine by pointer, so the engine must outlive the rules. An unlisted file is not
  // shipped, and the custom list is read at each call so that levels recorded since the rules were
  // made count.
  rules.shipped = [e](const std::filesystem::path& file) {
    const int index = listed_index(*e, file);
    if (index < 0) return false;
    const auto custom = read_custom_levels(e->assets().root());
    return find_custom_level(custom, e->scenes().build_list()[size_t(index)].name) == nullptr;
  };
  // Name and path are captured by value because the rules outlive this call's arguments. An empty
  // answer allows the save; any other text is the reason for refusing it.
  rules.refuse = [e, scene_name, own_file](const engine::Scene& scene,
                                           const std::filesystem::path& file) -> std::string {
    // Only the level's own file (a copy elsewhere joins no list) of a level of the editor's
    // own (new, or on the custom list) keeps to these rules.
    if (!same_file(file, own_file)) return {};
    const auto custom = read_custom_levels(e->assets().root());
    const bool listed = listed_index(*e, file) >= 0;
    const bool is_custom = find_custom_level(custom, scene_name) != nullptr;
    // Listed but not custom means a shipped scene, which keeps its own group and number. An
    // unlisted file goes on to the checks, since it is about to become a custom level.
    if (listed && !is_custom) return {};
    GameControl* gc = level_controller(scene);
    if (!gc) return {};
    if (gc->group_number != kCustomLevelGroup)
      return "a level made in the editor is group " + std::to_string(kCustomLevelGroup) +
             ", so that its records never mix with the campaign's; set GameControl.group_number to " +
             std::to_string(kCustomLevelGroup) + " (it is " + std::to_string(gc->group_number) + ")";
    // The level's own entry is passed over so that it can be saved again under its number. If the
    // list gives 3 to "Arena", saving "Arena" with 3 passes, while saving "Canyon" with 3 is
    // refused.
    for (const CustomLevel& other : custom)
      if (other.number == gc->level_number && other.scene != scene_name)
        return "custom level " + std::to_string(other.number) + " is " + other.scene +
               " already; give GameControl.level_number another number (the next free one is " +
               std::to_string(next_custom_level_number(custom)) + ")";
    if (gc->level_number < 1) return "GameControl.level_number is 1 or more";
    return {};
  };
  return rules;
}

void record_saved_level(engine::Engine& engine, const engine::Scene& scene, const std::string& scene_name,
                        const std::filesystem::path& file) {
  std::string why;
  auto custom = read_custom_levels(engine.assets().root());
  const bool listed = engine.scenes().index_of(scene_name) >= 0;
  CustomLevel* entry = nullptr;
  // The pointer leads into the vector, so it holds only while the vector does not grow; the
  // push_back below runs only when no entry was found.
  for (CustomLevel& l : custom)
    if (l.scene == scene_name) entry = &l;
  // A shipped scene saved again stays what it is.
  if (listed && !entry) return;
  // The build list goes first: if it cannot take the level, the custom list is left untouched and
  // does not name a scene the engine cannot find.
  if (!listed && !add_to_build_list(engine, scene_name, file, why)) {
    engine::log_error(why);
    return;
  }
  GameControl* gc = level_controller(scene);
  // Without a GameControl there is no number to copy, so the next free one is used. An empty
  // level_name likewise falls back to the scene's name.
  const int number = gc ? gc->level_number : next_custom_level_number(custom);
  const std::string title = gc && !gc->level_name.empty() ? gc->level_name : scene_name;
  // Saving with number and title unchanged does not rewrite the list.
  if (entry && entry->number == number && entry->title == title) return;
  if (entry) {
    entry->number = number;
    entry->title = title;
  } else {
    custom.push_back({number, scene_name, title});
  }
  if (!write_custom_levels(engine.assets().root(), custom, why)) {
    engine::log_error("The custom levels' list cannot be written: " + why);
    return;
  }
  engine::log_info("Custom level " + std::to_string(number) + ": " + scene_name + " (\"" + title +
                   "\"), in the level select after the campaign");
}

void remove_stale_saves(engine::Engine& engine) {
  std::vector<std::filesystem::path> removed = engine::remove_stale_save_files(engine.assets().root());
  // Without a profile folder only the asset folder is searched.
  if (!engine.options().profile_dir.empty()) {
    auto more = engine::remove_stale_save_files(engine.options().profile_dir / "editor");
    removed.insert(removed.end(), more.begin(), more.end());
  }
  for (const auto& f : removed) engine::log_info("Removed " + f.string() + ", left by a save that never finished");
}

}  // namespace game
