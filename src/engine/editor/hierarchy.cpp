/*
 * Turns a scene's object tree into a flat list of rows, each parent just before its children, with
 * depth for the indent. Folding comes from a default worked out from the object, overridden by two
 * sets of paths. Without a filter the walk stops at folded objects; with one it ignores folding
 * and leaves the sets untouched.
 */
#include "engine/editor/hierarchy.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/editor/editor_session.h"

namespace engine::editor {

namespace {

constexpr std::size_t kOpenHolderLimit = 12;  // more pieces than this start folded

bool holds_folded(const std::string& name, const std::string& filter) {
  if (filter.empty()) return true;
  // Taking an unsigned char matters: tolower must not be given the negative value a plain char may
  // hold.
  auto lower = [](unsigned char c) { return char(std::tolower(c)); };
  std::string n(name.size(), ' '), f(filter.size(), ' ');
  std::transform(name.begin(), name.end(), n.begin(), lower);
  std::transform(filter.begin(), filter.end(), f.begin(), lower);
  return n.find(f) != std::string::npos;
}

}  // namespace

// A root with 12 children starts open, one with 13 starts folded.
bool HierarchyModel::open_at_first(const GameObject& o) {
  return !o.parent() && o.active_self() && !o.template_source() && o.transform().child_count() <= kOpenHolderLimit;
}

bool HierarchyModel::expanded(const GameObject& o) const {
  const std::string path = object_path(o);
  if (opened_.count(path)) return true;
  if (closed_.count(path)) return false;
  return open_at_first(o);
}

void HierarchyModel::set_expanded(const GameObject& o, bool expanded) {
  const std::string path = object_path(o);
  opened_.erase(path);
  closed_.erase(path);
  // Only a state unlike the default is stored, in one set at most: folding a root that starts open
  // puts its path in closed_, and unfolding it again leaves neither set holding it.
  if (expanded != open_at_first(o)) (expanded ? opened_ : closed_).insert(path);
}

void HierarchyModel::reveal(const GameObject& o) {
  // Starts at the parent, so the object's own folding stays as it was.
  for (const GameObject* p = o.parent(); p; p = p->parent())
    if (!expanded(*p)) set_expanded(*p, true);
}

std::vector<GameObject*> HierarchyModel::ordered_roots(const Scene& scene) const {
  std::vector<GameObject*> roots = scene.roots();
  // Calling an empty rank_ would throw, so without one the scene's order stands.
  if (rank_) std::stable_sort(roots.begin(), roots.end(), [this](GameObject* a, GameObject* b) { return rank_(*a) < rank_(*b); });
  return roots;
}

std::vector<HierarchyModel::Row> HierarchyModel::rows(const Scene& scene, const std::string& filter) const {
  std::vector<Row> out;
  // Whether a subtree holds a match, for the filter.
  std::function<bool(const GameObject&)> holds_match = [&](const GameObject& o) {
    if (holds_folded(o.name(), filter)) return true;
    for (Transform* t : o.transform().children())
      if (holds_match(t->game_object())) return true;
    return false;
  };
  std::function<void(GameObject&, int)> walk = [&](GameObject& o, int depth) {
    const bool has_children = o.transform().child_count() > 0;
    if (filter.empty()) {
      const bool open = has_children && expanded(o);
      out.push_back({Handle<GameObject>(&o), depth, has_children, open, true});
      if (open)
        for (Transform* t : o.transform().children()) walk(t->game_object(), depth + 1);
      return;
    }
    if (!holds_match(o)) return;
    // With the filter "wheel", a Tank holding a Wheel gives Tank at depth 0 with matches false,
    // then Wheel at depth 1.
    out.push_back({Handle<GameObject>(&o), depth, has_children, has_children, holds_folded(o.name(), filter)});
    for (Transform* t : o.transform().children()) walk(t->game_object(), depth + 1);
  };
  for (GameObject* root : ordered_roots(scene)) walk(*root, 0);
  return out;
}

}  // namespace engine::editor
