// The editor's console words, for scripts (`ironcog --edit SCENE --exec FILE`) and the
// editor window's command line: pick, move, turn, drop, duplicate, delete, place, op,
// set (each undoable), undo, save [FILE], save-template, hierarchy and fields.
// docs/console.md lists them.
#pragma once

#include <filesystem>
#include <functional>

namespace engine {

class Console;
class EditorSession;

// `asset_root`: where save-template writes (templates stay under the asset folder).
void add_editor_commands(Console& console, EditorSession& session, const std::filesystem::path& asset_root);

}  // namespace engine
