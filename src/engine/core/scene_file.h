// Scene and template files (JSON): objects with name, tag, layer, active and static
// flags, transform, components with field values, children, and template instances
// with overrides. The format is described in docs/scene-format.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/json_document.h"

namespace engine {

class Scene;
class GameObject;

// The largest scene, template or asset file read (the game's own are well under 1 MB).
constexpr std::uintmax_t kMaxJsonFileBytes = std::uintmax_t(64) << 20;
// The deepest nesting of objects one file may hold; deeper ones are skipped with an error.
constexpr int kMaxObjectDepth = 100;
// The longest chain of templates built inside one another.
constexpr int kMaxTemplateNesting = 16;

// Reads and parses a JSON file (a regular file up to kMaxJsonFileBytes). On failure
// returns nothing and sets `error`.
std::optional<JsonDocument> read_json_file(const std::filesystem::path& path, std::string& error);
// Parses text already read; `label` names it in errors.
std::optional<JsonDocument> parse_json_text(const std::string& text, const std::string& label, std::string& error);

// Builds the objects of a scene document into `scene` (before it runs). Problems are
// logged one line each, naming the file, the object and the field; what can be built
// is built. Returns false when the document is not a scene at all.
bool build_scene(Scene& scene, const JsonDocument& doc, const std::string& file);
// Builds a template document as a new root of `scene`; null when it is not an object.
GameObject* build_template(Scene& scene, const JsonDocument& doc, const std::string& file);

// The path by which a scene file names `target`: "/A/B" from `root` (the whole scene when null).
std::string object_path(const GameObject* target, const GameObject* root);

}  // namespace engine
