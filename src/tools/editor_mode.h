// The level editor as the game offers it (`ironcog --edit SCENE`): it opens the scene
// (a new level starts from the skeleton, laid down at once), offers the level tools on
// the editor's menu and its palette of pieces, keeps the game's rules for saving and
// playing, and runs a console script with --exec, else the editor window until closed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {
class Console;
class EditorSession;
class Engine;
class Scene;
}  // namespace engine

namespace game {

// One entry of the editor's tool menu: a key, a caption and what it does.
struct EditorTool {
  std::string key;  // "F1"
  std::string caption;
  std::string command;      // console lines (one a line) run on the open scene
  std::string unavailable;  // why it cannot run on this scene; empty when it can
};
// The level tools for a scene; on a level laid out by hand (no Setup on "_Game Setup")
// only the check of the objects the tools look for can run.
std::vector<EditorTool> level_tool_menu(const std::string& scene_name, const engine::Scene& scene);

// The objects of the level skeleton that the level tools find by name and this scene
// lacks ("Enemy_Tanks", "Clone/bullet", ...), in the tools' order.
std::vector<std::string> missing_tool_objects(const engine::Scene& scene);

// The level's own console words beside the editor's: `level-check` (what the level tools
// would not find).
void add_level_commands(engine::Console& console, engine::EditorSession& session);

// Opens the target and runs the script (when `exec` is set) or the window. Returns the
// exit code: 0, 1 for a failed expectation, 2 for bad input.
int run_editor(engine::Engine& engine, const std::string& target_word, const std::string& exec,
               const std::function<void(engine::Console&)>& add_app_commands);

}  // namespace game
