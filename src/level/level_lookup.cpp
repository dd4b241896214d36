/*
 * Resolves a name or a slash-separated path to one object by finding a starting object and then
 * stepping down through active children, one path part at a time. A step without a match ends the
 * search with null.
 */
#include "level/level_lookup.h"

#include "engine/core/engine.h"

namespace game {

namespace {
engine::GameObject* find_by_name_outside(const engine::Scene& scene, std::string_view name, const engine::GameObject* outside) {
  engine::GameObject* found = nullptr;
  scene.for_each_object(
      [&](engine::GameObject& o) {
        if (found || o.name() != name) return;
        // The walk up starts at the object itself, so `outside` is excluded along with everything
        // below it.
        for (const engine::GameObject* p = &o; p; p = p->parent())
          if (p == outside) return;
        found = &o;
      },
      false);
  return found;
}
}  // namespace

engine::GameObject* find_active(const engine::Scene& scene, std::string_view path, const engine::GameObject* outside) {
  engine::GameObject* current = nullptr;
  if (!path.empty() && path.front() == '/') {
    path.remove_prefix(1);
    // "/Player/Main Camera" gives the root name "Player" and leaves "Main Camera" for the loop
    // below.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (engine::GameObject* root : scene.roots())
      if (root->name() == first && root->active_in_hierarchy()) {
        current = root;
        break;
      }
    // Needs the npos test because npos + 1 wraps to 0, which would yield the whole path again.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  } else {
    const size_t slash = path.find('/');
    current = outside ? find_by_name_outside(scene, path.substr(0, slash), outside) : scene.find(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  // The first matching child is final: there is no going back to try a sibling of the same name.
  while (current && !path.empty()) {
    const size_t slash = path.find('/');
    engine::GameObject* child = nullptr;
    for (engine::Transform* t : current->transform().children())
      if (t->game_object().name() == path.substr(0, slash) && t->game_object().active_in_hierarchy()) {
        child = &t->game_object();
        break;
      }
    current = child;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return current;
}

}  // namespace game
