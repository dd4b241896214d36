// The files behind the levels the editor opens and saves: which scene an `--edit` word
// names (a build index, a build-list name, a file under the assets, or the name of a new
// level), the rules for a new level's name, a level's place on the build list and in
// the custom levels' list, which files the game ships (saving over one asks first), and
// the temporary files of saves that never finished.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/editor/editor_session.h"

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace game {

struct EditTarget {
  std::string name;
  std::filesystem::path file;
  int build_index = -1;  // -1: not on the build list (yet)
  bool is_new = false;   // no file yet: a new level from the skeleton
};

// What `word` names; nothing, with `error`, when it cannot be edited.
std::optional<EditTarget> resolve_edit_target(engine::Engine& engine, const std::string& word, std::string& error);

// Why `name` cannot name a new level (empty when it can): it becomes a file name, so it
// is letters, digits, spaces, '-' and '_', beginning and ending with a letter or digit,
// at most 64 characters, and differs from every scene on the build list and every file
// in scenes/ by more than letter case (one file on a disk that ignores case).
std::string new_level_name_problem(engine::Engine& engine, const std::string& name);

// Appends the level to assets/build_list.json (written anew and renamed over) and to the
// engine's build list; nothing happens when the file is listed already.
bool add_to_build_list(engine::Engine& engine, const std::string& name, const std::filesystem::path& file,
                       std::string& error);

// The game's rules for the editor's saves: the shipped scenes (on the build list and not
// custom levels) ask before they are replaced; a custom level saved to its own file keeps
// to group 2 and to a number of its own.
engine::SaveRules level_save_rules(engine::Engine& engine, const std::string& scene_name,
                                   const std::filesystem::path& own_file);

// After a level's own file was saved: a new level joins the build list and the custom
// levels (with its number and title); a custom level's entry follows its number and title.
void record_saved_level(engine::Engine& engine, const engine::Scene& scene, const std::string& scene_name,
                        const std::filesystem::path& file);

// Removes the temporary files of saves that were cut short (their process is gone) below
// the asset folder and the profile's editor folder; logs what it removed.
void remove_stale_saves(engine::Engine& engine);

}  // namespace game
