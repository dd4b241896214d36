/*
 * Copies template objects into the active scene, clears a scene's top level and collects objects
 * by the first letter of their names. The Setup tool uses these to lay out a level from its
 * template holder, and finds the placed pieces again through the letters their names begin with.
 */
#include "tools/level_skeleton.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"

namespace game::skeleton {

engine::GameObject* copy_object(const engine::GameObject& source, const std::string& name, engine::GameObject* parent) {
  engine::GameObject* copy = source.engine().scene().instantiate(source, source.transform().position(),
                                                                 source.transform().rotation(), parent);
  // The copy is renamed because later lookups go by name; a failed copy is passed on as null.
  if (copy) copy->set_name(name);
  return copy;
}

engine::GameObject* copy_part(engine::GameObject& holder, std::string_view part, const std::string& name,
                              engine::GameObject* parent) {
  engine::GameObject* source = holder.find_child(part);
  if (!source) {
    engine::log_error("The template holder has no \"" + std::string(part) + "\"");
    return nullptr;
  }
  return copy_object(*source, name, parent);
}

void remove_all_except(engine::Scene& scene, const std::vector<const engine::GameObject*>& kept,
                       std::string_view kept_name) {
  for (engine::GameObject* root : scene.roots()) {
    // Switched-off roots stay, whether or not they are in the kept list.
    if (!root->active_in_hierarchy()) continue;
    if (std::find(kept.begin(), kept.end(), root) != kept.end()) continue;
    if (!kept_name.empty() && root->name() == kept_name) continue;
    scene.destroy_immediate(*root);
  }
}

engine::GameObject* create(engine::Scene& scene, const std::string& name) { return scene.create_object(name); }

std::vector<engine::GameObject*> named_below(const engine::GameObject& holder, char initial) {
  std::vector<engine::GameObject*> out;
  std::function<void(const engine::GameObject&)> walk = [&](const engine::GameObject& o) {
    for (engine::Transform* t : o.transform().children()) {
      engine::GameObject& child = t->game_object();
      // Skipping an inactive object skips its whole subtree.
      if (!child.active_in_hierarchy()) continue;
      if (!child.name().empty() && child.name().front() == initial) out.push_back(&child);
      // Descends into matches too, so an object and one below it can both be listed, the parent
      // first.
      walk(child);
    }
  };
  walk(holder);
  return out;
}

}  // namespace game::skeleton
