/*
 * Builds a water surface as a grid of flat-shaded triangles, coloured by the depth of the ground
 * below. surface() hashes its inputs into a key and returns the kept mesh while the key matches.
 * Otherwise it finds the depth at the grid points through ground_height_below, turns it into
 * colour and opacity, and emits the triangles that touch water.
 */
#include "engine/render/water.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/render/render_world.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"

namespace engine {

namespace {

// A little static ripple per grid point, so that the facets catch the light.
float ripple(int x, int z) {
  // Hashing the grid point gives a fixed offset between -0.04 and 0.04, so a rebuild with the same
  // grid has the same facets.
  std::uint32_t h = std::uint32_t(x) * 2654435761u ^ std::uint32_t(z) * 40503u;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  return (float(h & 0xffff) / 65535.0f - 0.5f) * 0.08f;
}

// The key carries over from call to call, so the order of the calls affects the result.
void mix_key(std::uint64_t& key, const void* data, std::size_t bytes) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < bytes; ++i) key = (key ^ b[i]) * 1099511628211ull;
}

}  // namespace

void Water::on_enable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::join(w->waters, this);
}

void Water::on_disable() {
  if (auto* w = RenderWorld::of(*this)) RenderWorld::leave(w->waters, this);
}

void Water::describe(ClassBuilder<Water>& c) {
  c.field("size", &Water::size)
      .field("cell", &Water::cell)
      .field("deep", &Water::deep)
      .field("shallow_color", &Water::shallow_color)
      .field("deep_color", &Water::deep_color);
}

const MeshRef& Water::surface(const std::vector<Terrain*>& terrains) {
  // What the surface depends on: its look, its pose, and the ground under it.
  std::uint64_t key = 1469598103934665603ull;
  const float look[12] = {size.x, size.y, cell, deep, shallow_color.r, shallow_color.g, shallow_color.b,
                          shallow_color.a, deep_color.r, deep_color.g, deep_color.b, deep_color.a};
  mix_key(key, look, sizeof look);
  const Mat4& m = transform().local_to_world();
  mix_key(key, m.m, sizeof m.m);
  for (const Terrain* t : terrains) {
    const void* data = t->data.get();
    const std::uint64_t revision = t->data ? t->data->revision() : 0;
    mix_key(key, &data, sizeof data);
    mix_key(key, &revision, sizeof revision);
  }
  if (mesh_ && key == built_key_) return mesh_;
  built_key_ = key;

  const float step = std::max(cell, 0.25f);
  // Rounding up and dividing the size by the count fits the grid to the edges: 10 m with 3 m cells
  // gives 4 cells of 2.5 m. The cap of 400 bounds the mesh, so cells grow on a large surface.
  const int nx = std::clamp(int(std::ceil(std::max(size.x, 0.0f) / step)), 1, 400);
  const int nz = std::clamp(int(std::ceil(std::max(size.y, 0.0f) / step)), 1, 400);
  const float x0 = -size.x * 0.5f, z0 = -size.y * 0.5f, dx = size.x / float(nx), dz = size.y / float(nz);
  // Depth and look at every grid point.
  std::vector<Vec3> points(std::size_t(nx + 1) * (nz + 1));
  std::vector<Color> colors(points.size());
  std::vector<bool> wet(points.size());
  for (int z = 0; z <= nz; ++z)
    for (int x = 0; x <= nx; ++x) {
      const std::size_t i = std::size_t(z) * (nx + 1) + x;
      const Vec3 local{x0 + dx * float(x), ripple(x, z), z0 + dz * float(z)};
      points[i] = local;
      // The ripple is left out here, so that it does not shift the waterline.
      const Vec3 world = transform().transform_point({local.x, 0, local.z});
      // Where no terrain lies below, this value stands and the water counts as fully deep.
      float ground = world.y - deep;
      ground_height_below(terrains, world, ground);
      const float depth = world.y - ground;
      wet[i] = depth > 0;
      // Clear at the waterline, then quickly shallow, then slowly deep.
      const float k = std::clamp(depth / std::max(deep, 0.01f), 0.0f, 1.0f);
      // The square root brings the deep colour in early: at a quarter of `deep` the mix is already
      // half.
      Color c = Color::lerp(shallow_color, deep_color, std::sqrt(k));
      c.a *= std::clamp(depth / 0.35f, 0.0f, 1.0f);
      colors[i] = c;
    }
  std::vector<MeshVertex> v;
  auto corner = [&](int x, int z) { return std::size_t(z) * (nx + 1) + x; };
  auto add = [&](std::size_t a, std::size_t b, std::size_t c) {
    // One wet corner is enough to keep a triangle. Its dry corners have zero alpha, so the water
    // fades out towards the shore instead of ending in steps.
    if (!wet[a] && !wet[b] && !wet[c]) return;  // dry land: nothing to draw
    Vec3 n = Vec3::cross(points[b] - points[a], points[c] - points[a]).normalized();
    // Corners are not shared between triangles, since each triangle has its own normal.
    v.push_back({points[a], n, pack_rgba8(colors[a])});
    v.push_back({points[b], n, pack_rgba8(colors[b])});
    v.push_back({points[c], n, pack_rgba8(colors[c])});
  };
  for (int z = 0; z < nz; ++z)
    for (int x = 0; x < nx; ++x) {
      const std::size_t p00 = corner(x, z), p10 = corner(x + 1, z), p01 = corner(x, z + 1), p11 = corner(x + 1, z + 1);
      // Facing up: cross(b - a, c - a) along +Y.
      add(p00, p01, p11);
      add(p00, p11, p10);
    }
  // Dry ground throughout still gives a mesh object without triangles, so the test of mesh_ above
  // holds and it is not rebuilt on the next call.
  mesh_ = std::make_shared<const Mesh>(std::move(v));
  return mesh_;
}

}  // namespace engine
