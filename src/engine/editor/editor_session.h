// A scene open in the editor: loaded but not running (see Scene::set_editing), the
// object picked, the edits a designer makes (move, turn, drop onto the terrain, place,
// duplicate, delete, rename, switch on or off, fields, any operation), undo for each,
// saving back to its file under the game's rules, and playing the level as it stands.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/json_document.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/value.h"
#include "engine/editor/undo_history.h"

namespace engine {

class Engine;
class GameObject;
class Component;
class Template;

// What the game says about a save before it is written.
struct SaveRules {
  // A file the game ships (its own scenes): writing over it needs the designer's yes.
  std::function<bool(const std::filesystem::path&)> shipped;
  // Why the scene may not be saved to this file as it stands; empty when it may.
  std::function<std::string(const Scene&, const std::filesystem::path&)> refuse;
};

enum class SaveOutcome { Saved, Refused, NeedsConfirmation };

class EditorSession {
 public:
  EditorSession(Engine& engine, Scene::EditorFilter live_in_editor);

  // Opens a scene file (or an unsaved document that will be saved to `file`) in place
  // of the active scene. False, logged, when it is not a scene.
  bool open_file(const std::filesystem::path& file, const std::string& name, int build_index);
  bool open_document(const JsonDocument& doc, const std::string& name, const std::filesystem::path& file,
                     int build_index);

  Scene& scene() const;
  Engine& engine() const { return engine_; }
  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  int build_index() const { return build_index_; }
  void set_build_index(int index) { build_index_ = index; }
  bool dirty() const { return dirty_; }
  // The scene differs from its file (a new level laid out but never saved).
  void mark_dirty() { dirty_ = true; }

  GameObject* picked() const { return picked_.get(); }
  void pick(GameObject* object) { picked_ = object; }

  // ---- edits: each can be undone ------------------------------------------------------
  // Records the scene as it is before an edit that follows at once.
  void begin_edit(const std::string& label);
  // Goes back to before the last edit; false when there is none.
  bool undo();
  const UndoHistory& history() const { return history_; }

  void move_to(GameObject& object, Vec3 world_position);
  void turn(GameObject& object, float degrees);  // about the vertical
  void set_rotation(GameObject& object, Quat world_rotation);
  void set_scale(GameObject& object, Vec3 local_scale);
  // Puts the object on the terrain below it; false when there is no terrain.
  bool drop(GameObject& object);
  GameObject* duplicate(GameObject& object);
  void remove(GameObject& object);
  // A copy of `source` (an object of this scene or a template's) as `name` under
  // `parent`, active, at `position`; it becomes the picked object. A copy of a template
  // file's object remembers the template (the level saves it as the template's copy).
  GameObject* place(const GameObject& source, const std::string& name, GameObject* parent, Vec3 position);
  GameObject* place(const std::shared_ptr<const Template>& from, const std::string& name, GameObject* parent,
                    Vec3 position);
  // False when the name is empty or has a '/' (paths could not reach the object).
  bool rename(GameObject& object, const std::string& name);
  void set_active(GameObject& object, bool active);
  void set_enabled(Component& component, bool enabled);
  bool set_field(Component& component, std::string_view field, const Value& value);
  // Calls an operation by name (a tool's command) as one edit; the result in `result`.
  bool call(Component& component, std::string_view operation, std::span<const Value> args, Value* result);

  // ---- saving ------------------------------------------------------------------------
  void set_save_rules(SaveRules rules) { rules_ = std::move(rules); }
  // Where a file named by the designer lies: a relative name below the asset folder
  // ("scenes/My Level.json"). Nothing, with `error`, for an absolute name, one leaving
  // the folder, one in a folder that does not exist, or one that is not a .json file.
  std::optional<std::filesystem::path> save_path(const std::string& name, std::string& error) const;
  // Writes the scene to its file (or `file`): refused, with `message`, when the game's
  // rules or the file format cannot take it; NeedsConfirmation (nothing written) for a
  // shipped file unless `force`. A new file is written and renamed over the old.
  SaveOutcome save(bool force, std::string& message);
  SaveOutcome save_as(const std::filesystem::path& file, bool force, std::string& message);
  // Writes a copy anywhere (a path as given, from the working folder); the session keeps
  // its own file, and nothing joins the build list.
  bool export_to(const std::filesystem::path& file, std::string& message);
  // Called after every successful save with the file written (the game lists new levels).
  std::function<void(const std::filesystem::path&)> on_saved;

  // ---- playing the level as it stands ---------------------------------------------------
  // Runs the scene as edited, from its start, as the game would load it; the edits, the
  // undo steps and the pick wait meanwhile, and the preference store is put back as it
  // was when play ends. `on_play` hears of both ends.
  bool begin_play();
  // Back to editing, with everything as it was when play began.
  bool end_play();
  bool playing() const { return playing_; }
  std::function<void(bool playing)> on_play;

  // The ground height under a point, from the scene's terrain; nothing without one.
  std::optional<float> ground_height(Vec3 world) const;

 private:
  bool rebuild_from(const std::string& text, const char* what);

  Engine& engine_;
  Scene::EditorFilter live_;
  std::string name_;
  std::filesystem::path file_;
  int build_index_ = -1;
  bool dirty_ = false;
  Handle<GameObject> picked_;
  UndoHistory history_;
  SaveRules rules_;
  bool playing_ = false;
  std::string before_play_;  // the scene's text when play began
  std::vector<std::pair<std::string, std::variant<std::int32_t, std::string>>> store_before_play_;
  std::string picked_before_play_;
};

// "/A/B" of an object from the scene root.
std::string object_path(const GameObject& object);

}  // namespace engine
