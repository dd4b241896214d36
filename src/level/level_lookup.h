// Finding a level's objects by name the way the level tools do: active objects only,
// "Name" anywhere in the scene, "/Name/child" from the top level, "Clone/bullet" a child
// path below a named object.
#pragma once

#include <string_view>

namespace engine {
class GameObject;
class Scene;
}

namespace game {

// `outside`: a subtree left out of the search by name (the template holder, whose
// children carry the same names as the level's pieces).
engine::GameObject* find_active(const engine::Scene& scene, std::string_view path,
                                const engine::GameObject* outside = nullptr);

}  // namespace game
