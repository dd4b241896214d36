// The hierarchy's rows: the scene's objects as a tree in which each object folds, a
// filter by name, and an order of the top-level objects that the game chooses (the
// level's own pieces first, its machinery after, the template holders last). Folding is
// kept by path, so that it survives an undo, which builds the objects anew.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class Scene;

namespace editor {

class HierarchyModel {
 public:
  // Lower ranks come first; equal ranks keep the scene's order.
  using Rank = std::function<int(const GameObject& root)>;
  void set_rank(Rank rank) { rank_ = std::move(rank); }

  struct Row {
    Handle<GameObject> object;
    int depth = 0;
    bool has_children = false;
    bool expanded = false;
    bool matches = true;  // false: shown only as the way to a match of the filter
  };
  // The rows as shown: unfolded objects' children below them; with a filter, the objects
  // whose names hold it (in any letter case), each with the objects above it.
  std::vector<Row> rows(const Scene& scene, const std::string& filter) const;

  bool expanded(const GameObject& object) const;
  void set_expanded(const GameObject& object, bool expanded);
  // Unfolds everything above the object, so that its row shows.
  void reveal(const GameObject& object);
  // Top-level objects in the order the rows show them.
  std::vector<GameObject*> ordered_roots(const Scene& scene) const;

 private:
  // Shown unfolded until the designer folds it: a top-level holder of a few pieces that
  // is not a copy of a template (a tank's parts stay folded).
  static bool open_at_first(const GameObject& object);

  Rank rank_;
  std::set<std::string> opened_, closed_;  // paths the designer unfolded or folded
};

}  // namespace editor
}  // namespace engine
