// Triangle meshes for the renderer: flat-shaded (every triangle has its own three
// vertices with the face normal) with vertex colours. Meshes are immutable shared
// assets (kind "Mesh") built by MeshBuilder and the procedural generators.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/asset.h"
#include "engine/math/color.h"
#include "engine/math/mat4.h"
#include "engine/math/vec.h"

namespace engine {

// Colours travel to the graphics card as four bytes, red first.
std::uint32_t pack_rgba8(Color c);
Color unpack_rgba8(std::uint32_t rgba);

struct MeshVertex {
  Vec3 position;
  Vec3 normal;
  std::uint32_t color = 0xffffffffu;  // pack_rgba8
};

struct Bounds {
  Vec3 min, max;
  Vec3 center() const { return (min + max) * 0.5f; }
  Vec3 extents() const { return (max - min) * 0.5f; }
  float radius() const { return extents().length(); }
};

class Mesh final : public Asset {
 public:
  static constexpr const char* kKind = "Mesh";
  explicit Mesh(std::vector<MeshVertex> vertices);
  const char* kind() const override { return kKind; }

  // Three vertices per triangle, clockwise when seen from the front (the side the
  // normal points to), as in the game's left-handed frame.
  const std::vector<MeshVertex>& vertices() const { return vertices_; }
  std::size_t triangle_count() const { return vertices_.size() / 3; }
  const Bounds& bounds() const { return bounds_; }
  // Unique for the life of the process; the graphics backend caches by it.
  std::uint64_t id() const { return id_; }

 private:
  std::vector<MeshVertex> vertices_;
  Bounds bounds_;
  std::uint64_t id_;
};
using MeshRef = std::shared_ptr<const Mesh>;

// Collects triangles; the face normal follows from the winding.
class MeshBuilder {
 public:
  // a, b, c clockwise seen from the front.
  void triangle(Vec3 a, Vec3 b, Vec3 c, Color color);
  // a, b, c, d clockwise seen from the front (two triangles).
  void quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color);
  // A convex polygon, clockwise seen from the front (a fan).
  void polygon(const std::vector<Vec3>& points, Color color);
  // Appends another mesh through a transform.
  void append(const Mesh& mesh, const Mat4& transform);
  void append(const MeshBuilder& other, const Mat4& transform);
  // Multiplies the colour of every vertex added since `first_vertex`.
  void tint_from(std::size_t first_vertex, Color tint);
  std::size_t vertex_count() const { return vertices_.size(); }
  const std::vector<MeshVertex>& vertices() const { return vertices_; }
  std::shared_ptr<Mesh> build() const;

 private:
  std::vector<MeshVertex> vertices_;
};

}  // namespace engine
