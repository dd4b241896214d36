#include "engine/editor/editor_session.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_writer.h"
#include "engine/render/terrain.h"

namespace engine {

std::string object_path(const GameObject& object) {
  std::string out;
  for (const GameObject* o = &object; o; o = o->parent()) out = "/" + o->name() + out;
  return out;
}

EditorSession::EditorSession(Engine& engine, Scene::EditorFilter live_in_editor)
    : engine_(engine), live_(std::move(live_in_editor)) {}

Scene& EditorSession::scene() const { return engine_.scene(); }

bool EditorSession::open_file(const std::filesystem::path& file, const std::string& name, int build_index) {
  std::string error;
  auto doc = read_json_file(file, error);
  if (!doc) {
    log_error("Scene \"" + name + "\" cannot be opened: " + error);
    return false;
  }
  return open_document(*doc, name, file, build_index);
}

bool EditorSession::open_document(const JsonDocument& doc, const std::string& name, const std::filesystem::path& file,
                                  int build_index) {
  if (!engine_.scenes().edit_now(doc, name, file, build_index, live_)) return false;
  name_ = name;
  file_ = file;
  build_index_ = build_index;
  picked_.reset();
  history_.clear();
  dirty_ = false;
  return true;
}

void EditorSession::begin_edit(const std::string& label) {
  history_.push(label, scene_document_text(scene().roots()));
  dirty_ = true;
}

bool EditorSession::undo() {
  auto step = history_.pop();
  if (!step) return false;
  const std::string picked_path = picked() ? object_path(*picked()) : std::string();
  std::string error;
  auto doc = parse_json_text(step->snapshot, "undo", error);
  if (!doc || !engine_.scenes().edit_now(*doc, name_, file_, build_index_, live_)) {
    log_error("Undo failed: " + error);
    return false;
  }
  picked_ = picked_path.empty() ? nullptr : scene().find_path(picked_path);
  log_info("Undone: " + step->label);
  return true;
}

void EditorSession::move_to(GameObject& object, Vec3 world_position) {
  begin_edit("move " + object.name());
  object.transform().set_position(world_position);
}

void EditorSession::turn(GameObject& object, float degrees) {
  begin_edit("turn " + object.name());
  object.transform().set_rotation(Quat::euler(0, degrees, 0) * object.transform().rotation());
}

std::optional<float> EditorSession::ground_height(Vec3 world) const {
  for (Terrain* t : scene().find_components<Terrain>())
    if (t->data) return t->sample_height(world);
  return std::nullopt;
}

bool EditorSession::drop(GameObject& object) {
  Vec3 p = object.transform().position();
  auto ground = ground_height(p);
  if (!ground) {
    log_error("There is no terrain to drop " + object.name() + " onto");
    return false;
  }
  begin_edit("drop " + object.name());
  p.y = *ground;
  object.transform().set_position(p);
  return true;
}

GameObject* EditorSession::duplicate(GameObject& object) {
  begin_edit("duplicate " + object.name());
  GameObject* copy = scene().instantiate(object, object.transform().position(), object.transform().rotation(), object.parent());
  picked_ = copy;
  return copy;
}

void EditorSession::remove(GameObject& object) {
  begin_edit("delete " + object.name());
  if (picked() == &object) picked_.reset();
  scene().destroy_immediate(object);
}

bool EditorSession::set_field(Component& component, std::string_view field, const Value& value) {
  begin_edit("set " + component.class_name() + "." + std::string(field));
  if (engine::set_field(component, field, value)) return true;
  history_.pop();
  return false;
}

bool EditorSession::call(Component& component, std::string_view operation, std::span<const Value> args, Value* result) {
  begin_edit(component.class_name() + "." + std::string(operation));
  if (call_operation(component, operation, args, result)) {
    // A tool may destroy objects at the end of the frame (a replaced controller).
    scene().flush_destroyed();
    return true;
  }
  history_.pop();
  return false;
}

bool EditorSession::save(std::string& error) { return save_as(file_, error); }

bool EditorSession::save_as(const std::filesystem::path& file, std::string& error) {
  if (!save_scene_file(scene(), file, error)) {
    log_error("Not saved: " + error);
    return false;
  }
  dirty_ = false;
  log_info("Saved " + file.string());
  if (on_saved) on_saved(file);
  return true;
}

}  // namespace engine
