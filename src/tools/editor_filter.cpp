/*
 * Builds the test a scene in the editor applies to component classes, passing those that carry a
 * listed name themselves or inherit from a class that does.
 */
#include "tools/editor_filter.h"

#include <array>
#include <string_view>

#include "engine/core/registry.h"

namespace game {

engine::Scene::EditorFilter level_editor_filter() {
  return [](const engine::ClassInfo& info) {
    static constexpr std::array<std::string_view, 5> kDrawn = {"MeshRenderer", "Light", "Terrain", "RenderSettings",
                                                              "TextMesh"};
    // Going up the bases lets a class derived from a listed one pass without its own entry.
    for (const engine::ClassInfo* c = &info; c; c = c->base())
      for (std::string_view name : kDrawn)
        if (c->name() == name) return true;
    return false;
  };
}

}  // namespace game
