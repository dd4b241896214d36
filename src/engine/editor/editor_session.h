// A scene open in the editor: loaded but not running (see Scene::set_editing), the
// object picked, the edits a designer makes (move, turn, drop onto the terrain,
// duplicate, delete, fields, any operation), undo for each, and saving back to its file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/json_document.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/value.h"
#include "engine/editor/undo_history.h"

namespace engine {

class Engine;
class GameObject;
class Component;

class EditorSession {
 public:
  EditorSession(Engine& engine, Scene::EditorFilter live_in_editor);

  // Opens a scene file (or an unsaved document that will be saved to `file`) in place
  // of the active scene. False, logged, when it is not a scene.
  bool open_file(const std::filesystem::path& file, const std::string& name, int build_index);
  bool open_document(const JsonDocument& doc, const std::string& name, const std::filesystem::path& file,
                     int build_index);

  Scene& scene() const;
  const std::string& name() const { return name_; }
  const std::filesystem::path& file() const { return file_; }
  bool dirty() const { return dirty_; }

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
  // Puts the object on the terrain below it; false when there is no terrain.
  bool drop(GameObject& object);
  GameObject* duplicate(GameObject& object);
  void remove(GameObject& object);
  bool set_field(Component& component, std::string_view field, const Value& value);
  // Calls an operation by name (a tool's command) as one edit; the result in `result`.
  bool call(Component& component, std::string_view operation, std::span<const Value> args, Value* result);

  // ---- saving ------------------------------------------------------------------------
  // Writes the scene to its file (or `file`); refuses, with `error`, when the file could
  // not hold everything the scene has. A new file is written and renamed over the old.
  bool save(std::string& error);
  bool save_as(const std::filesystem::path& file, std::string& error);
  // Called after every successful save with the file written (the game lists new levels).
  std::function<void(const std::filesystem::path&)> on_saved;

  // The ground height under a point, from the scene's terrain; nothing without one.
  std::optional<float> ground_height(Vec3 world) const;

 private:
  Engine& engine_;
  Scene::EditorFilter live_;
  std::string name_;
  std::filesystem::path file_;
  int build_index_ = -1;
  bool dirty_ = false;
  Handle<GameObject> picked_;
  UndoHistory history_;
};

// "/A/B" of an object from the scene root.
std::string object_path(const GameObject& object);

}  // namespace engine
