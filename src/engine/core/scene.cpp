/*
 * Owns a scene's objects and takes them through creation, copying, start, per-frame hooks and
 * destruction. Ownership sits in objects_, where each object knows its slot through scene_index_,
 * while root_order_ and the transforms' child lists hold the hierarchy. A component that goes live
 * is queued for on_start, and the hook passes skip it until run_pending_starts has made that call.
 * Destruction keeps a fixed order: retire calls the hooks and unlinks, purge_hooks drops raw
 * pointers from the hook lists, and free_objects releases the memory. A plain destroy only queues
 * the request for flush_destroyed, while destroy_now goes through the steps at once.
 */
#include "engine/core/scene.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/core/scheduler.h"

namespace engine {

// An exception derived from std::exception ends here as a log line, so one failing hook does not
// stop the loop that called it. Anything else that is thrown passes through to the caller.
void guarded_call(Component& c, void (Component::*hook)(), const char* hook_name) {
  try {
    (c.*hook)();
  } catch (const std::exception& e) {
    log_error(c.class_name() + "." + hook_name + " on " + c.name() + " failed: " + e.what());
  }
}

Scene::Scene(Engine* engine, std::string name, bool running)
    : engine_(engine), name_(std::move(name)), running_(running) {}

Scene::~Scene() {
  // Tear down without calling hooks: the engine calls destroy hooks before deleting
  // a running scene (see SceneManager), prototypes never ran.
  if (engine_) {
    // Stopped while the components still exist, since the scheduler is told the owner by the
    // component's handle id. A scene may have no engine, and then there is nothing to stop.
    for (auto& o : objects_)
      for (auto& c : o->components_) engine_->scheduler().stop_owner(c->handle_id());
  }
  // Every object is marked before the first one is freed, so code that runs during the clearing
  // sees the mark on the others too.
  for (auto& o : objects_) o->destroying_ = true;
  // Children before parents is not needed: objects own only their components.
  objects_.clear();
}

// Appends the object and records its slot, which free_objects and move_kept_objects_to rely on to
// find it without a search. A transform belongs either to a parent's child list or to root_order_,
// not to both; a walk would otherwise meet it twice.
GameObject* Scene::adopt(std::unique_ptr<GameObject> object, GameObject* parent) {
  GameObject* raw = object.get();
  raw->scene_index_ = objects_.size();
  objects_.push_back(std::move(object));
  if (parent) {
    raw->transform_->parent_ = parent->transform_;
    parent->transform_->children_.push_back(raw->transform_);
  } else {
    root_order_.push_back(raw->transform_);
  }
  return raw;
}

GameObject* Scene::create_object(std::string name, GameObject* parent) {
  // A parent from another scene is ignored and the object becomes a root here, so that no
  // hierarchy spans two scenes.
  if (parent && parent->scene() != this) parent = nullptr;
  GameObject* o = adopt(std::make_unique<GameObject>(this, std::move(name)), parent);
  o->propagate_activation();
  return o;
}

namespace {

// Points references that lead into the copied tree at the copy.
Value remap(const Value& v, const std::unordered_map<const Object*, Object*>& map) {
  // A reference to something outside the copied tree, or to nothing, is not in the map and stays
  // as it was. Lists are handled element by element: [own child, outside object] becomes [copy of
  // the child, same outside object].
  if (auto r = v.get_if<ObjectRef>()) {
    auto it = map.find(r->handle.get());
    if (it != map.end()) return Value(static_cast<GameObject*>(it->second));
    return v;
  }
  if (auto r = v.get_if<ComponentRef>()) {
    auto it = map.find(r->handle.get());
    if (it != map.end()) return Value(static_cast<Component*>(it->second));
    return v;
  }
  if (auto l = v.get_if<ValueList>()) {
    ValueList out;
    out.reserve(l->size());
    for (const auto& e : *l) out.push_back(remap(e, map));
    return Value(std::move(out));
  }
  return v;
}

}  // namespace

GameObject* Scene::instantiate(const GameObject& source, GameObject* parent) {
  return instantiate(source, source.transform().position(), source.transform().rotation(), parent);
}

GameObject* Scene::instantiate(const GameObject& source, Vec3 position, Quat rotation, GameObject* parent) {
  InstantiateOptions options;
  options.position = position;
  options.rotation = rotation;
  options.parent = parent;
  return instantiate(source, options);
}

// Copies in passes because a field may refer to an object further down the tree: the map has to be
// complete before the first field is written. The new root is linked to options.parent only after
// the copying, so a parent inside the source tree does not lengthen a child list while it is being
// walked.
GameObject* Scene::instantiate(const GameObject& source, const InstantiateOptions& options) {
  GameObject* parent = options.parent;
  if (parent && parent->scene() != this) parent = nullptr;
  std::unordered_map<const Object*, Object*> map;
  std::vector<std::pair<const Component*, Component*>> pairs;

  // 1. The tree of objects and components, outside the hierarchy's life.
  std::function<GameObject*(const GameObject&, GameObject*)> copy_tree = [&](const GameObject& src,
                                                                             GameObject* dst_parent) {
    auto obj = std::make_unique<GameObject>(this, src.name());
    GameObject* dst = obj.get();
    // Only the root of the copy carries this mark; it is cleared once the fields, the pose and the
    // prepare callback are done.
    dst->constructing_ = dst_parent == nullptr;
    dst->tag_ = src.tag_;
    dst->layer_ = src.layer_;
    dst->static_ = src.static_;
    dst->active_self_ = src.active_self_;
    dst->template_source_ = src.template_source_;
    if (dst_parent) {
      dst->scene_index_ = objects_.size();
      objects_.push_back(std::move(obj));
      dst->transform_->parent_ = dst_parent->transform_;
      dst_parent->transform_->children_.push_back(dst->transform_);
    } else {
      adopt(std::move(obj), nullptr);
    }
    dst->transform_->local_position_ = src.transform_->local_position_;
    dst->transform_->local_rotation_ = src.transform_->local_rotation_;
    dst->transform_->local_scale_ = src.transform_->local_scale_;
    map[&src] = dst;
    map[src.transform_] = dst->transform_;
    // Starts at 1 because the transform comes with the new object and was copied above.
    for (size_t i = 1; i < src.components_.size(); ++i) {
      const Component& sc = *src.components_[i];
      if (sc.destroying_) continue;
      auto created = sc.class_info().create();
      // A component that cannot be created is left out of the map as well, so references to it in
      // the copy go on pointing at the source's component.
      if (!created) continue;
      Component* dc = created.get();
      dc->enabled_ = sc.enabled_;
      dst->attach(std::move(created), sc.class_info());
      map[&sc] = dc;
      pairs.emplace_back(&sc, dc);
    }
    for (Transform* child : src.transform_->children_) copy_tree(child->game_object(), dst);
    return dst;
  };
  GameObject* root = copy_tree(source, nullptr);

  // 2. Field values, with references into the tree pointed at the copy.
  for (auto& [src, dst] : pairs) {
    for (const FieldInfo* f : src->class_info().all_fields()) {
      Value v = remap(f->get(*src), map);
      // A field that cannot be set is logged and the rest are still copied; the new component then
      // keeps whatever its creation gave that field.
      if (!f->set(*dst, v)) log_error("Copy of " + source.name() + ": field " + src->class_name() + "." + f->name + " could not be copied");
    }
  }

  // 3. Place it, then bring it to life.
  if (parent) {
    // The copy was adopted as a root, so it has to leave root_order_ before it joins the parent's
    // children.
    root_order_.erase(std::remove(root_order_.begin(), root_order_.end(), root->transform_), root_order_.end());
    root->transform_->parent_ = parent->transform_;
    parent->transform_->children_.push_back(root->transform_);
  }
  // Replaces the local position and rotation copied earlier for the root; its local scale stays as
  // copied. Each part falls back separately: with only a position given, the rotation is the
  // source's.
  root->transform_->set_pose(options.position.value_or(source.transform().position()),
                             options.rotation.value_or(source.transform().rotation()));
  // The callback gets a copy that is placed and has its fields, but before its activation is
  // propagated. If it fails with a std::exception, the copy is still brought to life and returned.
  if (options.prepare) {
    try {
      options.prepare(*root);
    } catch (const std::exception& e) {
      log_error("Copy of " + source.name() + ": preparing it failed: " + e.what());
    }
  }
  root->constructing_ = false;
  root->propagate_activation();
  return root;
}

// Only queues the object, which stays usable until flush_destroyed. The flag keeps a second
// request from queueing it again, and the queue holds handles because the object may be freed by
// another path first.
void Scene::destroy(GameObject& object) {
  if (object.destroying_ || object.destroy_requested_) return;
  object.destroy_requested_ = true;
  pending_destroy_.emplace_back(&object);
}

void Scene::destroy(Component& component) {
  // A transform cannot be removed from its object, so that request is ignored. A component may be
  // queued twice; the flush skips the second entry because destroying_ is set by then.
  if (component.destroying_ || &component == component.owner_->transform_) return;
  pending_component_destroy_.emplace_back(&component);
}

void Scene::collect_subtree(GameObject& root, std::vector<GameObject*>& out) const {
  out.push_back(&root);
  for (Transform* c : root.transform_->children_) collect_subtree(c->game_object(), out);
}

// Runs the hooks for a whole subtree but frees nothing: the caller must follow with purge_hooks
// and free_objects. The list may already hold objects from earlier calls, hence first: with 3
// entries present, an object with two children fills slots 3 to 5. Every on_disable in the subtree
// comes before the first on_destroy, so an on_destroy still finds the other objects in memory.
void Scene::retire(GameObject& object, std::vector<GameObject*>& doomed) {
  const size_t first = doomed.size();
  collect_subtree(object, doomed);
  // Disable, then destroy hooks, parents first.
  for (size_t k = first; k < doomed.size(); ++k) {
    GameObject* o = doomed[k];
    o->destroying_ = true;
    // Goes by index and rereads the size, since a hook may add a component and make the vector
    // reallocate.
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->live_) on_component_unlive(*c);
    }
  }
  for (size_t k = first; k < doomed.size(); ++k) {
    GameObject* o = doomed[k];
    o->active_in_hierarchy_ = false;
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->destroying_) continue;
      c->destroying_ = true;
      if (c->created_) guarded_call(*c, &Component::on_destroy, "on_destroy");
      // Comes after on_destroy, so that a routine started in that hook is stopped too.
      if (engine_) engine_->scheduler().stop_owner(c->handle_id());
    }
  }
  // Only the top of the subtree is unlinked. Retiring its former parent later in the same round
  // then does not collect it a second time.
  Transform* t = object.transform_;
  if (t->parent_) t->detach_from_parent();
  else root_order_.erase(std::remove(root_order_.begin(), root_order_.end(), t), root_order_.end());
}

// Has to run while the doomed components are still in memory, because it reads destroying_ through
// the raw pointers. Null entries are those left by move_kept_objects_to.
void Scene::purge_hooks() {
  for (HookList* list : {&frame_, &physics_, &late_, &gui_}) {
    std::erase_if(list->items, [](Component* c) { return c == nullptr || c->destroying_; });
    list->dirty = false;
  }
}

// Fills the gap with the last object instead of shifting the rest: with 5 objects and slot 1 to
// free, the object from slot 4 moves to slot 1, gets scene_index_ 1, and the end is popped. The
// order of objects_ therefore says nothing about the hierarchy.
void Scene::free_objects(const std::vector<GameObject*>& doomed) {
  for (GameObject* o : doomed) {
    const size_t index = o->scene_index_;
    if (index < objects_.size() && objects_[index].get() == o) {
      if (index != objects_.size() - 1) {
        std::swap(objects_[index], objects_.back());
        objects_[index]->scene_index_ = index;
      }
      objects_.pop_back();
    }
  }
}

// Frees the object and its subtree before returning, so the caller's reference is dangling
// afterwards.
void Scene::destroy_now(GameObject& object) {
  std::vector<GameObject*> doomed;
  retire(object, doomed);
  purge_hooks();
  free_objects(doomed);
}

void Scene::destroy_immediate(GameObject& object) { destroy_now(object); }

void Scene::destroy_all() {
  std::vector<GameObject*> doomed;
  // Walks a copy, because retire erases each root from root_order_.
  for (Transform* t : std::vector<Transform*>(root_order_)) retire(t->game_object(), doomed);
  // Handles what the hooks above asked to destroy. Objects retired above are skipped there and
  // freed below.
  flush_destroyed();
  purge_hooks();
  free_objects(doomed);
  running_ = false;
}

// Eight rounds bound a chain of hooks that keeps destroying more. If ten objects each destroy the
// next one in on_destroy, eight go in this call and the ninth stays queued for the next call.
void Scene::flush_destroyed() {
  // Destruction may destroy more (an on_destroy that destroys another object).
  for (int round = 0; round < 8 && has_pending_destroys(); ++round) {
    std::vector<Handle<Component>> components;
    // Swapped into a local list so that requests made by the hooks go to the emptied member and do
    // not disturb this loop.
    components.swap(pending_component_destroy_);
    std::vector<Component*> removed;
    for (auto& h : components) {
      Component* c = h.get();
      if (!c || c->destroying_) continue;
      if (c->live_) on_component_unlive(*c);
      c->destroying_ = true;
      if (c->created_) guarded_call(*c, &Component::on_destroy, "on_destroy");
      if (engine_) engine_->scheduler().stop_owner(c->handle_id());
      removed.push_back(c);
    }
    std::vector<Handle<GameObject>> objects;
    objects.swap(pending_destroy_);
    std::vector<GameObject*> doomed;
    // An object already retired (with a parent destroyed earlier in this round, or by
    // destroy_all) is freed by whoever retired it; retiring it twice would free it twice.
    for (auto& h : objects)
      if (GameObject* o = h.get(); o && !o->destroying_) retire(*o, doomed);
    purge_hooks();
    // Removed only after the purge, which still reads them, and before the objects are freed,
    // since an owner may itself be among the doomed.
    for (Component* c : removed) {
      auto& list = c->owner_->components_;
      list.erase(std::remove_if(list.begin(), list.end(), [c](const auto& p) { return p.get() == c; }), list.end());
    }
    free_objects(doomed);
  }
}

// ---- objects kept across scene switches --------------------------------------------

namespace {
GameObject& root_of(GameObject& o) {
  GameObject* root = &o;
  while (GameObject* p = root->parent()) root = p;
  return *root;
}
}  // namespace

// Keeps the whole tree: a request for a child is recorded for its root. Objects of another scene
// are ignored.
void Scene::keep_across_scenes(GameObject& object) {
  if (object.scene() != this) return;
  GameObject& root = root_of(object);
  if (!kept_across_scenes(root)) kept_.emplace_back(&root);
}

// Matches recorded roots only; a child inside a kept tree gives false.
bool Scene::kept_across_scenes(const GameObject& object) const {
  for (const auto& h : kept_)
    if (h.get() == &object) return true;
  return false;
}

void Scene::move_kept_objects_to(Scene& next) {
  std::vector<Handle<GameObject>> kept;
  kept.swap(kept_);
  for (auto& h : kept) {
    GameObject* root = h.get();
    // An entry is dropped if its object is gone, is being destroyed, or has been given a parent
    // since it was recorded and so is no longer a root.
    if (!root || root->is_destroying() || root->parent()) continue;
    std::vector<GameObject*> tree;
    collect_subtree(*root, tree);
    root_order_.erase(std::remove(root_order_.begin(), root_order_.end(), root->transform_), root_order_.end());
    for (GameObject* o : tree) {
      // Out of this scene's lists (without hooks: the objects stay alive) ...
      const std::size_t index = o->scene_index_;
      std::unique_ptr<GameObject> owned = std::move(objects_[index]);
      if (index != objects_.size() - 1) {
        objects_[index] = std::move(objects_.back());
        objects_[index]->scene_index_ = index;
      }
      objects_.pop_back();
      for (auto& c : o->components_) {
        // These components are not being destroyed, so purge_hooks would leave them in place; a
        // null entry marks them for removal at the end.
        for (HookList* list : {&frame_, &physics_, &late_, &gui_})
          std::replace(list->items.begin(), list->items.end(), c.get(), static_cast<Component*>(nullptr));
      }
      // ... into the next one's.
      o->scene_ = &next;
      o->scene_index_ = next.objects_.size();
      next.objects_.push_back(std::move(owned));
      for (auto& c : o->components_) {
        if (c->created_ && !c->destroying_) next.register_hooks(*c);
        // The pending flag is still set, which would keep on_component_live from queueing the
        // component again, so it is put in the next scene's queue here.
        if (c->start_pending_) next.pending_start_.emplace_back(c.get());
      }
    }
    next.root_order_.push_back(root->transform_);
    // Recorded again, so the tree also survives the switch after this one.
    next.kept_.emplace_back(root);
  }
  purge_hooks();
}

// ---- look-ups --------------------------------------------------------------------

std::vector<GameObject*> Scene::roots() const {
  std::vector<GameObject*> out;
  out.reserve(root_order_.size());
  for (Transform* t : root_order_) out.push_back(&t->game_object());
  return out;
}

namespace {
template <class F>
GameObject* depth_first(const std::vector<Transform*>& roots, bool active_only, F&& match) {
  // Pushed in reverse so that the first is popped first. With roots A (children A1, A2) and B, the
  // visits go A, A1, A2, B.
  std::vector<Transform*> stack(roots.rbegin(), roots.rend());
  while (!stack.empty()) {
    Transform* t = stack.back();
    stack.pop_back();
    GameObject& o = t->game_object();
    // Skips the children as well, since they are not pushed.
    if (active_only && !o.active_in_hierarchy()) continue;
    if (match(o)) return &o;
    const auto& ch = t->children();
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}
}  // namespace

GameObject* Scene::find(std::string_view name) const {
  return depth_first(root_order_, true, [&](GameObject& o) { return o.name() == name; });
}

// Matches the first part against root names and hands the rest to the transform: "/A/B/C" looks
// for root A, then "B/C" below it. Inactive roots count, unlike in find, and if one root has no
// such child, the next root of the same name is tried.
GameObject* Scene::find_path(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) return nullptr;
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  for (Transform* t : root_order_) {
    if (t->game_object().name() != first) continue;
    if (slash == std::string_view::npos) return &t->game_object();
    if (Transform* found = t->find(path.substr(slash + 1))) return &found->game_object();
  }
  return nullptr;
}

// A leading slash means a path from the roots. Otherwise the first part may be any active object
// in the scene, and only the first match is used: for "Door/Handle", a second Door is not tried
// when the first has no Handle.
GameObject* Scene::resolve(std::string_view path) const {
  if (!path.empty() && path.front() == '/') return find_path(path);
  const size_t slash = path.find('/');
  GameObject* base = find(path.substr(0, slash));
  if (!base || slash == std::string_view::npos) return base;
  return base->find_child(path.substr(slash + 1));
}

GameObject* Scene::find_with_tag(std::string_view tag) const {
  return depth_first(root_order_, true, [&](GameObject& o) { return o.tag() == tag; });
}

std::vector<GameObject*> Scene::find_all_with_tag(std::string_view tag) const {
  std::vector<GameObject*> out;
  depth_first(root_order_, true, [&](GameObject& o) {
    if (o.tag() == tag) out.push_back(&o);
    // Reporting no match keeps the walk going through the whole scene.
    return false;
  });
  return out;
}

void Scene::for_each_object(const std::function<void(GameObject&)>& fn, bool include_inactive) const {
  depth_first(root_order_, !include_inactive, [&](GameObject& o) {
    fn(o);
    return false;
  });
}

// ---- life ------------------------------------------------------------------------

bool Scene::lives_here(const Component& c) const {
  // Without a filter every component lives. With one, only transforms and the classes it accepts
  // do.
  if (!live_in_editor_) return true;
  return &c == c.owner_->transform_ || live_in_editor_(c.class_info());
}

void Scene::start_running() {
  if (running_) return;
  running_ = true;
  // Works on a copy, since hooks run by the activation may create or remove roots.
  for (Transform* t : std::vector<Transform*>(root_order_)) t->game_object().propagate_activation();
}

// Does not check for an existing entry: registering a component twice would run its hooks twice in
// each pass.
void Scene::register_hooks(Component& c) {
  const std::uint32_t hooks = c.class_info().hooks();
  if (hooks & kHookFrame) frame_.items.push_back(&c);
  if (hooks & kHookPhysicsStep) physics_.items.push_back(&c);
  if (hooks & kHookLateFrame) late_.items.push_back(&c);
  if (hooks & kHookGui) gui_.items.push_back(&c);
}

void Scene::on_component_live(Component& c) {
  c.live_ = true;
  guarded_call(c, &Component::on_enable, "on_enable");
  // Checked again because on_enable may have switched the component off. One that goes off and on
  // before its start is queued just once.
  if (c.live_ && !c.started_ && !c.start_pending_) {
    c.start_pending_ = true;
    pending_start_.emplace_back(&c);
  }
}

void Scene::on_component_unlive(Component& c) {
  c.live_ = false;
  guarded_call(c, &Component::on_disable, "on_disable");
}

void Scene::run_pending_starts() {
  // Repeats until the queue is empty, so components brought to life by an on_start are started in
  // the same call.
  while (!pending_start_.empty()) {
    std::vector<Handle<Component>> batch;
    batch.swap(pending_start_);
    for (auto& h : batch) {
      Component* c = h.get();
      if (!c) continue;
      // Cleared before the checks: a component that is off when its turn comes is passed over
      // without being marked started, and is queued again when it next goes live.
      c->start_pending_ = false;
      if (c->started_ || !c->live_ || c->destroying_) continue;
      c->started_ = true;
      guarded_call(*c, &Component::on_start, "on_start");
    }
  }
}

void Scene::run_hooks(HookList& list, void (Component::*hook)(), std::uint32_t) {
  // Components added meanwhile wait for the next pass; they start first anyway.
  const size_t count = list.items.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = list.items[i];
    if (!c || !c->live_ || !c->started_) continue;
    try {
      (c->*hook)();
    } catch (const std::exception& e) {
      log_error(c->class_name() + " on " + c->name() + " failed: " + e.what());
    }
  }
  if (list.dirty) {
    // Left until after the loop, because erasing during it would shift entries and make the index
    // skip some.
    std::erase(list.items, nullptr);
    list.dirty = false;
  }
}

void Scene::run_frame_hooks() { run_hooks(frame_, &Component::on_frame, kHookFrame); }
void Scene::run_physics_hooks() { run_hooks(physics_, &Component::on_physics_step, kHookPhysicsStep); }
void Scene::run_late_frame_hooks() { run_hooks(late_, &Component::on_late_frame, kHookLateFrame); }
void Scene::run_gui_hooks() { run_hooks(gui_, &Component::on_gui, kHookGui); }

// A kind of 0 is enter, 1 is stay, and any other value is exit. Live state is tested per component
// just before its call, so a handler that disables a later component of the same object keeps it
// from being called.
void Scene::dispatch_trigger(GameObject& self, GameObject& other, int kind) {
  if (!self.active_in_hierarchy() || self.is_destroying()) return;
  for (size_t i = 0; i < self.components_.size(); ++i) {
    Component* c = self.components_[i].get();
    if (!(c->class_info().hooks() & kHookTrigger) || !c->live_ || c->destroying_) continue;
    try {
      if (kind == 0) c->on_trigger_enter(other);
      else if (kind == 1) c->on_trigger_stay(other);
      else c->on_trigger_exit(other);
    } catch (const std::exception& e) {
      log_error(c->class_name() + " trigger on " + c->name() + " failed: " + e.what());
    }
  }
}

}  // namespace engine
