/*
 * Gathers collider triangles into flat arrays that Recast can read, and hashes raw bytes into a
 * 64-bit key. Vertex order and triangle indices are kept as the colliders append them, so the same
 * scene content in another order gives another hash. The bounds are taken last, from the vertices
 * as stored.
 */
#include "engine/nav/internal/nav_geometry.h"

#include <algorithm>
#include <cstring>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_types.h"

namespace engine::nav_internal {

NavGeometry collect_geometry(const Scene& scene, int layer_mask) {
  NavGeometry geometry;
  std::vector<Vec3> vertices;
  std::vector<int> triangles;
  for (Collider* c : scene.find_components<Collider>(false)) {
    if (!c->is_active_and_enabled() || c->is_trigger() || c->attached_rigidbody()) continue;
    if ((layer_mask & layer_bit(c->game_object().layer())) == 0) continue;
    c->append_world_triangles(vertices, triangles);
  }
  geometry.vertices.reserve(vertices.size() * 3);
  for (const Vec3& v : vertices) {
    // A vertex that is not finite becomes the origin instead of being dropped: the triangles refer
    // to vertices by position, and a gap would shift the later indices.
    if (!v.is_finite()) {
      geometry.vertices.insert(geometry.vertices.end(), {0.f, 0.f, 0.f});
      continue;
    }
    geometry.vertices.insert(geometry.vertices.end(), {v.x, v.y, v.z});
  }
  geometry.triangles = std::move(triangles);
  if (!vertices.empty()) {
    for (int axis = 0; axis < 3; ++axis) {
      // Starts from the first vertex, not from zero, so geometry far from the origin does not get
      // a box stretched to it.
      geometry.bmin[axis] = geometry.bmax[axis] = geometry.vertices[size_t(axis)];
      for (size_t i = size_t(axis); i < geometry.vertices.size(); i += 3) {
        geometry.bmin[axis] = std::min(geometry.bmin[axis], geometry.vertices[i]);
        geometry.bmax[axis] = std::max(geometry.bmax[axis], geometry.vertices[i]);
      }
    }
  }
  return geometry;
}

namespace {
inline std::uint64_t mix(std::uint64_t h, std::uint64_t k) {
  k *= 0xff51afd7ed558ccdull;
  k ^= k >> 32;
  h ^= k;
  return h * 0xc4ceb9fe1a85ec53ull + 0x165667b19e3779f9ull;
}
}  // namespace

void Hasher::add(const void* data, std::size_t bytes) {
  const auto* p = static_cast<const unsigned char*>(data);
  length_ += bytes;
  while (bytes >= 8) {
    std::uint64_t k;
    std::memcpy(&k, p, 8);
    h_ = mix(h_, k);
    p += 8;
    bytes -= 8;
  }
  // The last 1 to 7 bytes are padded with zeros, and their count goes into the top byte, so a tail
  // of {1} differs from a tail of {1, 0}.
  if (bytes) {
    std::uint64_t k = 0;
    std::memcpy(&k, p, bytes);
    h_ = mix(h_, k ^ (std::uint64_t(bytes) << 56));
  }
}

std::uint64_t Hasher::value() const {
  std::uint64_t h = mix(h_, length_);
  h ^= h >> 29;
  h *= 0xbf58476d1ce4e5b9ull;
  h ^= h >> 32;
  return h;
}

}  // namespace engine::nav_internal
