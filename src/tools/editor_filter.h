// What comes to life in a level open in the editor: what draws the level (meshes,
// lights, terrain, text in the world, the scene's render settings), never a behaviour,
// a body, a camera of the level or its interface.
#pragma once

#include "engine/core/scene.h"

namespace game {

engine::Scene::EditorFilter level_editor_filter();

}  // namespace game
