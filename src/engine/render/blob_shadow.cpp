/*
 * Places a soft round shadow on the terrain below an object and supplies the disc mesh for it.
 * Enabled components join a list in the render world and leave it when disabled.
 * place_blob_shadow() turns one of them into a matrix and an opacity, and the shared mesh has
 * radius 1, so the matrix scale is the shadow's radius.
 */
#include "engine/render/blob_shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/render/render_world.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"

namespace engine {


void BlobShadow::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->blob_shadows, this);
}

void BlobShadow::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->blob_shadows, this);
}

void BlobShadow::describe(ClassBuilder<BlobShadow>& c) {
  c.field("radius", &BlobShadow::radius)
      .field("opacity", &BlobShadow::opacity)
      .field("fade_height", &BlobShadow::fade_height)
      .field("offset", &BlobShadow::offset);
}

bool place_blob_shadow(const BlobShadow& shadow, const std::vector<Terrain*>& terrains, Mat4& model, float& alpha) {
  const Vec3 p = shadow.transform().position() + shadow.offset;
  float centre = 0;
  if (!ground_height_below(terrains, p, centre)) return false;
  const float height = std::max(p.y - centre, 0.0f);
  const float fade = std::max(shadow.fade_height, 0.01f);
  // A point up to 1 unit below the ground still counts as height 0; deeper ones get no shadow.
  if (height >= fade || p.y < centre - 1.0f) return false;
  const float rise = height / fade;
  // The disc widens as the object rises. With fade_height 4 and height 2, rise is 0.5, the radius
  // grows by 1.2 and the opacity is scaled by 0.5 * 0.75 = 0.375.
  const float r = std::max(shadow.radius, 0.01f) * (1.0f + 0.4f * rise);
  // The slope from four samples around the disc, so that it lies along the ground.
  const float d = r * 0.7f;
  float hx0 = centre, hx1 = centre, hz0 = centre, hz1 = centre;
  ground_height_below(terrains, p + Vec3{-d, 0, 0}, hx0);
  ground_height_below(terrains, p + Vec3{d, 0, 0}, hx1);
  ground_height_below(terrains, p + Vec3{0, 0, -d}, hz0);
  ground_height_below(terrains, p + Vec3{0, 0, d}, hz1);
  // Ground climbing 1 unit per unit of x gives (-1, 1, 0) before normalizing, which leans away
  // from the climb.
  const Vec3 normal = Vec3{(hx0 - hx1) / (2 * d), 1.0f, (hz0 - hz1) / (2 * d)}.normalized();
  // Lifted off the ground by a little more than the ground's bumps under the disc.
  const float bumps = std::max({std::fabs(hx0 - centre), std::fabs(hx1 - centre), std::fabs(hz0 - centre),
                                std::fabs(hz1 - centre)}) * 0.25f;
  const Vec3 at{p.x, (centre + hx0 + hx1 + hz0 + hz1) / 5.0f + 0.06f + bumps, p.z};
  model = Mat4::trs(at, Quat::from_to(Vec3::up(), normal), Vec3{r, 1, r});
  alpha = std::clamp(shadow.opacity, 0.0f, 1.0f) * (1.0f - rise) * (1.0f - rise * 0.5f);
  return alpha > 0.004f;
}

const MeshRef& blob_shadow_mesh() {
  static const MeshRef mesh = [] {
    // Three rings: a dark core that falls off smoothly to a clear rim.
    constexpr int kSegments = 20;
    const float radii[4] = {0.0f, 0.45f, 0.78f, 1.0f};
    const float alphas[4] = {1.0f, 0.82f, 0.35f, 0.0f};
    std::vector<MeshVertex> v;
    auto point = [&](int ring, int seg) {
      // The modulo brings segment 20 back to angle 0, so the last slice meets the first exactly.
      const float a = 2 * kPi * float(seg % kSegments) / float(kSegments);
      return MeshVertex{{radii[ring] * std::cos(a), 0, radii[ring] * std::sin(a)},
                        Vec3::up(),
                        pack_rgba8(Color{0, 0, 0, alphas[ring]})};
    };
    for (int ring = 0; ring < 3; ++ring)
      for (int s = 0; s < kSegments; ++s) {
        // Facing up: each triangle's cross(b - a, c - a) points along +Y.
        const MeshVertex a = point(ring, s), b = point(ring + 1, s), c = point(ring + 1, s + 1), d = point(ring, s + 1);
        if (ring == 0) {
          // The inner ring has radius 0, so a and d coincide and one triangle fills the slice.
          v.insert(v.end(), {a, c, b});
        } else {
          v.insert(v.end(), {a, c, b});
          v.insert(v.end(), {a, d, c});
        }
      }
    return std::make_shared<const Mesh>(std::move(v));
  }();
  return mesh;
}

}  // namespace engine
