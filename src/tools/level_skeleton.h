// Pieces the level tools share: the template holder "Clone" and its children, copies
// made from them, and the removal of a scene's objects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"

namespace game::skeleton {

// Copies the holder's child `part` (the holder must be active) as `name` under `parent`
// (null: the top level), keeping the template's pose; null, logged, without that child.
engine::GameObject* copy_part(engine::GameObject& holder, std::string_view part, const std::string& name,
                              engine::GameObject* parent = nullptr);
// A copy of `source` named `name` under `parent` at the source's pose, in the active scene
// of the source's engine.
engine::GameObject* copy_object(const engine::GameObject& source, const std::string& name, engine::GameObject* parent);
// Removes at once every active top-level object of the scene except those kept.
void remove_all_except(engine::Scene& scene, const std::vector<const engine::GameObject*>& kept,
                       std::string_view kept_name = {});
// A new empty top-level object in the scene.
engine::GameObject* create(engine::Scene& scene, const std::string& name);
// Active objects below `holder` (at any depth, the holder excluded) whose names begin
// with `initial`, in the order the hierarchy lists them.
std::vector<engine::GameObject*> named_below(const engine::GameObject& holder, char initial);

}  // namespace game::skeleton
