#include "engine/editor/editor_session.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_writer.h"
#include "engine/prefs/preference_store.h"
#include "engine/render/terrain.h"

namespace engine {

// Climbs from the object to its root and puts each name in front: for Barrel under Tank the text
// grows from "/Barrel" to "/Tank/Barrel". Undo and play hand such a path to find_path to recover
// the pick.
std::string object_path(const GameObject& object) {
  std::string out;
  for (const GameObject* o = &object; o; o = o->parent()) out = "/" + o->name() + out;
  return out;
}

EditorSession::EditorSession(Engine& engine, Scene::EditorFilter live_in_editor)
    : engine_(engine), live_(std::move(live_in_editor)) {}

Scene& EditorSession::scene() const { return engine_.scene(); }

// A file that cannot be read or parsed is logged and leaves the open scene and the session's
// fields as they were.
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
  // The fields change only once edit_now has taken the document, so a refusal keeps the former
  // name, file, pick and undo steps. On success the history is emptied, because its snapshots
  // describe the scene that was open before.
  if (!engine_.scenes().edit_now(doc, name, file, build_index, live_)) return false;
  name_ = name;
  file_ = file;
  build_index_ = build_index;
  picked_.reset();
  history_.clear();
  dirty_ = false;
  return true;
}

// Loads a scene text under the session's present name, file and build index. The pick becomes a
// path before the load and is looked up after it, since the old object does not survive the change
// of scene.
bool EditorSession::rebuild_from(const std::string& text, const char* what) {
  const std::string picked_path = picked() ? object_path(*picked()) : std::string();
  std::string error;
  auto doc = parse_json_text(text, what, error);
  if (!doc || !engine_.scenes().edit_now(*doc, name_, file_, build_index_, live_)) {
    log_error(std::string(what) + " failed: " + error);
    return false;
  }
  picked_ = picked_path.empty() ? nullptr : scene().find_path(picked_path);
  return true;
}

// Must run before the change it covers: the snapshot is the scene's text at this moment, and undo
// returns to exactly that. The text holds the whole scene, so call it once for an edit and not
// once for a frame of a drag.
void EditorSession::begin_edit(const std::string& label) {
  history_.push(label, scene_document_text(scene().roots()));
  dirty_ = true;
}

bool EditorSession::undo() {
  // The step leaves the history here, so the next call goes one edit further back.
  auto step = history_.pop();
  if (!step) return false;
  if (!rebuild_from(step->snapshot, "Undo")) return false;
  log_info("Undone: " + step->label);
  return true;
}

void EditorSession::move_to(GameObject& object, Vec3 world_position) {
  begin_edit("move " + object.name());
  object.transform().set_position(world_position);
}

void EditorSession::turn(GameObject& object, float degrees) {
  begin_edit("turn " + object.name());
  // The new turn stands on the left, so it is applied after the present rotation and goes about
  // the world's vertical, even for an object that is tilted.
  object.transform().set_rotation(Quat::euler(0, degrees, 0) * object.transform().rotation());
}

void EditorSession::set_rotation(GameObject& object, Quat world_rotation) {
  begin_edit("turn " + object.name());
  object.transform().set_rotation(world_rotation);
}

void EditorSession::set_scale(GameObject& object, Vec3 local_scale) {
  begin_edit("scale " + object.name());
  object.transform().set_local_scale(local_scale);
}

std::optional<float> EditorSession::ground_height(Vec3 world) const {
  // Terrains without data cannot be sampled and are left out first. The result is empty only when
  // no terrain with data remains; a point beside the terrains still gets a height.
  const auto terrains = scene().find_components<Terrain>();
  std::vector<Terrain*> with_data;
  for (Terrain* t : terrains)
    if (t->data) with_data.push_back(t);
  float height = 0;
  if (ground_height_below(with_data, world, height)) return height;
  // Off every terrain's rectangle: the first terrain's edge still gives a ground.
  if (!with_data.empty()) return with_data.front()->sample_height(world);
  return std::nullopt;
}

bool EditorSession::drop(GameObject& object) {
  Vec3 p = object.transform().position();
  // The ground is looked up before begin_edit, so a scene without terrain adds no undo step and is
  // not marked as changed.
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
  // The pick is let go before the object is destroyed.
  if (picked() == &object) picked_.reset();
  scene().destroy_immediate(object);
}

GameObject* EditorSession::place(const GameObject& source, const std::string& name, GameObject* parent, Vec3 position) {
  begin_edit("place " + name);
  GameObject* copy = scene().instantiate(source, position, source.transform().rotation(), parent);
  // No copy was made, so the snapshot taken above is dropped again; otherwise the next undo would
  // appear to do nothing.
  if (!copy) {
    history_.pop();
    return nullptr;
  }
  copy->set_name(name);
  copy->transform().set_position(position);
  // A holder of templates is kept inactive; what is placed from it takes part in the level.
  copy->set_active(true);
  picked_ = copy;
  return copy;
}

GameObject* EditorSession::place(const std::shared_ptr<const Template>& from, const std::string& name,
                                 GameObject* parent, Vec3 position) {
  if (!from) return nullptr;
  // The other overload does the copying and records the undo step. Noting the template afterwards
  // belongs to that same step, as the snapshot was taken before the copy existed.
  GameObject* copy = place(from->prototype(), name, parent, position);
  if (copy) copy->set_template_source(from);
  return copy;
}

bool EditorSession::rename(GameObject& object, const std::string& name) {
  // The slash separates names in the paths that object_path builds, so it cannot be part of a
  // name.
  if (name.empty() || name.find('/') != std::string::npos) return false;
  // Keeping the same name counts as success but records no undo step.
  if (name == object.name()) return true;
  begin_edit("rename " + object.name() + " to " + name);
  object.set_name(name);
  return true;
}

void EditorSession::set_active(GameObject& object, bool active) {
  // Asking for the state it already has returns before begin_edit, so there is no empty undo step.
  // set_enabled does the same.
  if (object.active_self() == active) return;
  begin_edit(std::string(active ? "switch on " : "switch off ") + object.name());
  object.set_active(active);
}

void EditorSession::set_enabled(Component& component, bool enabled) {
  if (component.enabled() == enabled) return;
  begin_edit(std::string(enabled ? "enable " : "disable ") + component.class_name() + " on " + component.name());
  component.set_enabled(enabled);
}

bool EditorSession::set_field(Component& component, std::string_view field, const Value& value) {
  begin_edit("set " + component.class_name() + "." + std::string(field));
  // The namespace is needed: inside this class a plain set_field would find the member and not the
  // free function that writes the value.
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
  // A failed operation takes its own snapshot off the history, which leaves the previous edit as
  // the next one to undo.
  history_.pop();
  return false;
}

// ---- saving ------------------------------------------------------------------------------

std::optional<std::filesystem::path> EditorSession::save_path(const std::string& name, std::string& error) const {
  const std::filesystem::path relative(name);
  const std::filesystem::path root = engine_.assets().root();
  if (name.empty() || relative.is_absolute()) {
    error = "\"" + name + "\" is not a file below the asset folder (" + root.string() + "); use export for a copy elsewhere";
    return std::nullopt;
  }
  // A ".." is refused wherever it stands in the name, so "scenes/../a.json" fails as well as
  // "../a.json".
  for (const auto& part : relative)
    if (part == "..") {
      error = "\"" + name + "\" leads out of the asset folder; use export for a copy elsewhere";
      return std::nullopt;
    }
  if (relative.extension() != ".json") {
    error = "\"" + name + "\" is not a .json file";
    return std::nullopt;
  }
  // The parent of a bare "Level.json" is the asset folder itself, so the folder check also works
  // for names without a folder.
  const std::filesystem::path file = root / relative;
  std::error_code ec;
  if (!std::filesystem::is_directory(file.parent_path(), ec)) {
    error = "there is no folder " + (relative.has_parent_path() ? relative.parent_path().string() : ".") +
            " below the asset folder";
    return std::nullopt;
  }
  return file;
}

SaveOutcome EditorSession::save(bool force, std::string& message) { return save_as(file_, force, message); }

SaveOutcome EditorSession::save_as(const std::filesystem::path& file, bool force, std::string& message) {
  // The checks run in a fixed order: playing, the game's refusal, the question about a shipped
  // file, then the write. force skips the question alone, never a refusal.
  if (playing_) {
    message = "the level is playing: Escape returns to the editor first";
    return SaveOutcome::Refused;
  }
  if (rules_.refuse) {
    message = rules_.refuse(scene(), file);
    if (!message.empty()) {
      log_error("Not saved: " + message);
      return SaveOutcome::Refused;
    }
  }
  std::error_code ec;
  // Only a file that already exists can raise the question, so the first save under a new name
  // goes through without it.
  if (!force && rules_.shipped && std::filesystem::exists(file, ec) && rules_.shipped(file)) {
    message = file.filename().string() + " is a level the game ships: saving replaces it";
    return SaveOutcome::NeedsConfirmation;
  }
  if (!save_scene_file(scene(), file, message)) {
    log_error("Not saved: " + message);
    return SaveOutcome::Refused;
  }
  // Saving under another name leaves the session's own file behind the scene, so the mark for
  // unsaved changes stays.
  if (file == file_) dirty_ = false;
  message = "Saved " + file.string();
  log_info(message);
  if (on_saved) on_saved(file);
  return SaveOutcome::Saved;
}

bool EditorSession::export_to(const std::filesystem::path& file, std::string& message) {
  if (file.extension() != ".json") {
    message = file.string() + " is not a .json file";
    return false;
  }
  std::error_code ec;
  // A bare file name has no parent path and goes to the working folder, so there is no folder to
  // check.
  if (file.has_parent_path() && !std::filesystem::is_directory(file.parent_path(), ec)) {
    message = "there is no folder " + file.parent_path().string();
    return false;
  }
  if (!save_scene_file(scene(), file, message)) {
    log_error("Not exported: " + message);
    return false;
  }
  message = "Exported a copy to " + file.string();
  log_info(message);
  return true;
}

// ---- play ----------------------------------------------------------------------------------

bool EditorSession::begin_play() {
  if (playing_) return false;
  before_play_ = scene_document_text(scene().roots());
  // What the level writes to the store while it plays (records, unlocks) is put back
  // when play ends: testing a level leaves no trace in the player's progress.
  store_before_play_ = engine_.prefs().all();
  picked_before_play_ = picked() ? object_path(*picked()) : std::string();
  engine_.scenes().set_stand_in(name_, before_play_, file_, build_index_);
  playing_ = true;
  if (on_play) on_play(true);
  log_info("Playing " + name_ + " as edited; Escape returns to the editor");
  // By now playing_ is set and on_play has been told, so end_play can take the whole start back
  // and on_play hears the end as well.
  if (!engine_.scenes().load_stand_in_now()) {
    end_play();
    return false;
  }
  return true;
}

bool EditorSession::end_play() {
  if (!playing_) return false;
  engine_.scenes().clear_stand_in();
  // Cleared before the scene is loaded and on_play is called, so code that asks playing() from
  // there already sees the editor.
  playing_ = false;
  PreferenceStore& store = engine_.prefs();
  // Everything is deleted first so that keys the level added while it ran disappear too; writing
  // the old values over them would leave those behind.
  store.delete_all();
  for (const auto& [key, value] : store_before_play_) {
    // A stored value is either a 32-bit integer or a string, so whatever is not the first can be
    // read as the second.
    if (auto i = std::get_if<std::int32_t>(&value)) store.set_int(key, *i);
    else store.set_string(key, std::get<std::string>(value));
  }
  store.save();
  std::string error;
  auto doc = parse_json_text(before_play_, "the edited level", error);
  const bool ok = doc && engine_.scenes().edit_now(*doc, name_, file_, build_index_, live_);
  if (!ok) log_error("Back to the editor failed: " + error);
  // The path is looked up in the scene that was just loaded, since the object picked before play
  // went with the old one.
  picked_ = picked_before_play_.empty() ? nullptr : scene().find_path(picked_before_play_);
  if (on_play) on_play(false);
  log_info("Back to editing " + name_ + "; the store is as it was before play");
  return ok;
}

}  // namespace engine
