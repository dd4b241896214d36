// A soft round shadow on the ground under an object (tanks, pickups, shells): drawn at
// every quality preset, so that things sit on the terrain even where real shadows are
// off. It lies on the terrain below the object, tilted with the slope, and grows paler
// and wider as the object rises, fading out at `fade_height`.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/mesh.h"

namespace engine {

class Terrain;

class BlobShadow final : public Component {
 public:
  float radius = 1.4f;       // metres, on the ground
  float opacity = 0.5f;      // at the centre, touching the ground
  float fade_height = 8;     // metres above the ground where it has faded out
  Vec3 offset;               // from the object's position, in world space

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<BlobShadow>& c);
};

// Where a blob shadow lies this frame: its pose on the ground (unit disc scaled to the
// radius) and its opacity; false when there is no ground under it or it has faded.
bool place_blob_shadow(const BlobShadow& shadow, const std::vector<Terrain*>& terrains, Mat4& model, float& alpha);

// The shared disc: black, opaque at the centre, clear at the rim, radius 1, facing +Y.
const MeshRef& blob_shadow_mesh();

}  // namespace engine
