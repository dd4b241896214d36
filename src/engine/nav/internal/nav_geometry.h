// The static geometry a navigation mesh is built from: the triangles of every enabled,
// non-trigger collider that belongs to no rigid body, on the chosen layers, with a hash
// of them (and of the build settings) that keys the mesh cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {
class Scene;
}

namespace engine::nav_internal {

struct NavGeometry {
  std::vector<float> vertices;  // x, y, z per vertex, world space
  std::vector<int> triangles;   // three vertex indices per triangle
  float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
  bool empty() const { return triangles.empty(); }
  int vertex_count() const { return int(vertices.size() / 3); }
  int triangle_count() const { return int(triangles.size() / 3); }
};

NavGeometry collect_geometry(const Scene& scene, int layer_mask);

// A fast 64-bit hash (not cryptographic) for cache keys.
class Hasher {
 public:
  void add(const void* data, std::size_t bytes);
  template <class T>
  void add_value(const T& v) {
    add(&v, sizeof v);
  }
  std::uint64_t value() const;

 private:
  std::uint64_t h_ = 0x9e3779b97f4a7c15ull;
  std::uint64_t length_ = 0;
};

}  // namespace engine::nav_internal
