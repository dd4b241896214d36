// A lake's surface: a flat, faceted sheet at its object's height over a rectangle of
// the terrain, shaded by the depth of the ground below it — pale and clear where it is
// shallow at the shore, dark and opaque where it is deep — and drawn see-through after
// the solid world. Only drawn: what moves on or through the water is the game's affair.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/color.h"
#include "engine/render/mesh.h"

namespace engine {

class Terrain;

class Water final : public Component {
 public:
  Vec2 size{40, 40};       // metres along x and z, centred on the object
  float cell = 3;          // metres between the surface's grid points
  float deep = 2.5f;       // depth (metres) from which the water looks deep
  Color shallow_color{0.36f, 0.72f, 0.78f, 0.45f};  // alpha: how much it covers
  Color deep_color{0.10f, 0.32f, 0.52f, 0.88f};

  void on_enable() override;
  void on_disable() override;

  // The surface in the object's frame, coloured by the depth of the given terrains
  // below it; rebuilt when they or this component's look change.
  const MeshRef& surface(const std::vector<Terrain*>& terrains);

  static void describe(ClassBuilder<Water>& c);

 private:
  MeshRef mesh_;
  std::uint64_t built_key_ = 0;
};

}  // namespace engine
