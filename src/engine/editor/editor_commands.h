// The editor's console words, for scripts (`ironcog --edit SCENE --exec FILE`) and the
// editor window's command line: pick, move, turn, drop, duplicate, delete, place, rename,
// switch, op, set (each undoable), undo, save [--force] [FILE], export, save-template,
// hierarchy and fields; and the pointer's words, which scripts of the game use as well.
// docs/console.md lists them.
#pragma once

#include <filesystem>
#include <functional>

namespace engine {

class Console;
class EditorSession;

// `asset_root`: where save-template writes (templates stay under the asset folder).
// Adds the pointer's words too.
void add_editor_commands(Console& console, EditorSession& session, const std::filesystem::path& asset_root);

// The mouse and the keyboard as a device reports them, for scripts that work a window as
// a person does: "mouse X Y" (pixels from the top-left), "mouse-down", "mouse-up" and
// "mouse-click" [left|right|middle], "wheel STEPS", "type-text TEXT".
void add_pointer_commands(Console& console);

}  // namespace engine
