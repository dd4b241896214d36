// The level editor as the game offers it (`ironcog --edit SCENE`): which scene a word
// names (a build index, a build-list name, a file under the assets, or a new level),
// the level tools on the editor's menu, a new level's place at the end of the build
// list, and the run: a console script with --exec, else the editor window until closed.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Console;
class EditorSession;
class Engine;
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

// Appends the level to assets/build_list.json (written anew and renamed over) and to the
// engine's build list; nothing happens when the file is listed already.
bool add_to_build_list(engine::Engine& engine, const std::string& name, const std::filesystem::path& file,
                       std::string& error);

// One entry of the editor's tool menu: a key, a caption and what it does.
struct EditorTool {
  std::string key;  // "F1"
  std::string caption;
  std::string command;  // console lines (one a line) run on the open scene
};
std::vector<EditorTool> level_tool_menu(const std::string& scene_name);

// Opens the target and runs the script (when `exec` is set) or the window. Returns the
// exit code: 0, 1 for a failed expectation, 2 for bad input.
int run_editor(engine::Engine& engine, const std::string& target_word, const std::string& exec,
               const std::function<void(engine::Console&)>& add_app_commands);

}  // namespace game
