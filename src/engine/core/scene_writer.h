// Writes scenes and templates back as files (docs/scene-format.md): an object made from
// a template is saved as that template plus what differs from it, other objects with
// the fields that differ from a fresh component's. A save checks that the text builds
// back into the same objects before it replaces anything, writes a new file beside the
// old one and renames it over, so a failed or interrupted save loses nothing.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

class GameObject;
class Scene;

// The scene document of these root objects, as indented text.
std::string scene_document_text(const std::vector<GameObject*>& roots);
// One object tree as a template document; references inside it become template paths.
std::string template_document_text(const GameObject& root);

// Saves the scene's objects to `file`. False, with `error` saying why, when the file
// could not express something the scene holds (nothing is written then) or the file
// cannot be written.
bool save_scene_file(const Scene& scene, const std::filesystem::path& file, std::string& error);
// Saves one object tree as a template file under the same checks. A template cannot
// point outside itself: references to other objects of the scene are left empty in the
// file (their number is logged), as every copy made from it is placed anew.
bool save_template_file(const GameObject& root, const std::filesystem::path& file, std::string& error);

// Writes `text` to a new file beside `file`, flushes it to the disk and renames it over
// `file`. False, with `error`, when any step fails; the old file then stays as it was.
bool replace_file_atomically(const std::filesystem::path& file, const std::string& text, std::string& error);
// Removes, below `folder`, the new files of writes cut short (".NAME.saving-PID", PID a
// process that is gone); returns the files removed.
std::vector<std::filesystem::path> remove_stale_save_files(const std::filesystem::path& folder);

}  // namespace engine
