// A scene: the objects of one level or screen. A running scene drives its objects'
// behaviours; a scene that is not running (template prototypes, a scene being loaded)
// only holds objects and never calls them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace engine {

class Engine;
class ClassInfo;

// How Scene::instantiate places a copy and what happens before it comes to life.
struct InstantiateOptions {
  std::optional<Vec3> position;  // default: the source's
  std::optional<Quat> rotation;
  GameObject* parent = nullptr;
  // Runs on the copy after its fields are copied and before any of its hooks (the network
  // id and initial state received with a spawn, a name given by the spawner).
  std::function<void(GameObject&)> prepare;
};

class Scene {
 public:
  Scene(Engine* engine, std::string name, bool running);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int build_index() const { return build_index_; }
  void set_build_index(int index) { build_index_ = index; }
  const std::string& path() const { return path_; }
  void set_path(std::string path) { path_ = std::move(path); }
  bool running() const { return running_; }
  // A scene open in the editor: its objects are active and found by name, but only the
  // components this filter allows come to life (renderers, lights, terrain), so no
  // behaviour runs and the engine steps no physics. Set before start_running.
  using EditorFilter = std::function<bool(const ClassInfo&)>;
  void set_editing(EditorFilter live_in_editor) { live_in_editor_ = std::move(live_in_editor); }
  bool editing() const { return static_cast<bool>(live_in_editor_); }
  // Whether the component may be created and enabled here (always, unless editing).
  bool lives_here(const Component& c) const;
  Engine* engine() const { return engine_; }

  // Creates an empty object (with a transform) under `parent`, or at the root.
  GameObject* create_object(std::string name, GameObject* parent = nullptr);
  // Deep copy of `source` (of any scene) with every component's field values;
  // references inside the copied tree point into the copy.
  GameObject* instantiate(const GameObject& source, GameObject* parent = nullptr);
  GameObject* instantiate(const GameObject& source, Vec3 position, Quat rotation, GameObject* parent = nullptr);
  GameObject* instantiate(const GameObject& source, const InstantiateOptions& options);

  // State of another engine module kept per scene (the networked objects by network id):
  // created on first use, destroyed with the scene after its objects.
  template <class T>
  T& local() {
    for (auto& [key, object] : locals_)
      if (key == &local_key<T>) return *static_cast<T*>(object.get());
    auto object = std::make_shared<T>();
    T& ref = *object;
    locals_.emplace_back(&local_key<T>, std::move(object));
    return ref;
  }

  // Objects kept across scene switches (the connection manager's object): a root object
  // so marked moves with its whole tree into the next scene, alive and started, instead
  // of being destroyed. A child marks its root.
  void keep_across_scenes(GameObject& object);
  bool kept_across_scenes(const GameObject& object) const;
  // Moves the kept trees into `next` (a scene being built, not yet running).
  void move_kept_objects_to(Scene& next);

  // Destroys at the end of the frame (components and objects alike).
  void destroy(GameObject& object);
  void destroy(Component& component);
  // Destroys at once; for the engine's own use between frames.
  void destroy_immediate(GameObject& object);
  // Destroys every object with its hooks (a scene switch); the scene stops running.
  void destroy_all();

  // ---- look-ups -------------------------------------------------------------------
  std::vector<GameObject*> roots() const;
  // An active object by name, first in hierarchy order.
  GameObject* find(std::string_view name) const;
  // "/A/B": a path of names from the root; inactive objects included.
  GameObject* find_path(std::string_view path) const;
  // What a script or a text argument names: "/A/B" as find_path, or "Name/child/path"
  // below the first active object called Name.
  GameObject* resolve(std::string_view path) const;
  GameObject* find_with_tag(std::string_view tag) const;  // active objects only
  std::vector<GameObject*> find_all_with_tag(std::string_view tag) const;
  template <class T>
  T* find_component() const;  // on an active object
  template <class T>
  std::vector<T*> find_components(bool include_inactive = false) const;
  // Every object, in hierarchy order (depth first).
  void for_each_object(const std::function<void(GameObject&)>& fn, bool include_inactive = true) const;
  std::size_t object_count() const { return objects_.size(); }

  // ---- driven by the engine --------------------------------------------------------
  // Makes the scene run: every active object is created and enabled.
  void start_running();
  void run_pending_starts();
  void run_frame_hooks();
  void run_physics_hooks();
  void run_late_frame_hooks();
  void run_gui_hooks();
  void dispatch_trigger(GameObject& self, GameObject& other, int kind);  // 0 enter, 1 stay, 2 exit
  void flush_destroyed();
  bool has_pending_destroys() const { return !pending_destroy_.empty() || !pending_component_destroy_.empty(); }

  // Called by objects and components as their state changes.
  void on_component_live(Component& c);     // became enabled and active
  void on_component_unlive(Component& c);   // stopped being so
  void register_hooks(Component& c);

 private:
  friend class GameObject;

  struct HookList {
    std::vector<Component*> items;
    bool dirty = false;  // has null entries to compact
  };
  void run_hooks(HookList& list, void (Component::*hook)(), std::uint32_t bit);
  // Destruction in three stages, so that one batch costs one pass over the hook lists:
  // hooks and unlinking, purge of the hook lists, freeing.
  void retire(GameObject& object, std::vector<GameObject*>& doomed);
  void purge_hooks();
  void free_objects(const std::vector<GameObject*>& doomed);
  void destroy_now(GameObject& object);
  GameObject* adopt(std::unique_ptr<GameObject> object, GameObject* parent);
  void collect_subtree(GameObject& root, std::vector<GameObject*>& out) const;

  template <class T>
  static constexpr char local_key = 0;  // one address per module type

  // First, so that it outlives the objects (their last hooks may still reach it).
  std::vector<std::pair<const void*, std::shared_ptr<void>>> locals_;
  Engine* engine_;
  std::string name_, path_;
  int build_index_ = -1;
  bool running_;
  EditorFilter live_in_editor_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Transform*> root_order_;
  HookList frame_, physics_, late_, gui_;
  std::vector<Handle<Component>> pending_start_;
  std::vector<Handle<GameObject>> pending_destroy_;
  std::vector<Handle<Component>> pending_component_destroy_;
  std::vector<Handle<GameObject>> kept_;

  friend class Transform;
};

template <class T>
T* Scene::find_component() const {
  T* found = nullptr;
  for_each_object(
      [&](GameObject& o) {
        if (!found) found = o.get_component<T>();
      },
      false);
  return found;
}

template <class T>
std::vector<T*> Scene::find_components(bool include_inactive) const {
  std::vector<T*> out;
  for_each_object(
      [&](GameObject& o) {
        for (T* c : o.get_components<T>()) out.push_back(c);
      },
      include_inactive);
  return out;
}

// Runs a hook on a component, turning a thrown error into a log line so that one
// failing behaviour never stops the frame.
void guarded_call(Component& c, void (Component::*hook)(), const char* hook_name);

}  // namespace engine
