/*
 * Collects flat-shaded triangles on the CPU and freezes them into meshes. MeshBuilder derives
 * normals from winding, packs colours into bytes and copies its list into a Mesh, whose
 * constructor measures the bounds and takes the next id.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace engine {

namespace {
// Atomic, so meshes built on different threads still get distinct ids.
std::atomic<std::uint64_t> g_next_mesh_id{1};

// Rounding instead of truncating lets a byte survive unpack and pack unchanged; 0.5 becomes 128.
std::uint8_t to_byte(float v) { return std::uint8_t(std::lround(clamp01(v) * 255.0f)); }
}  // namespace

std::uint32_t pack_rgba8(Color c) {
  return std::uint32_t(to_byte(c.r)) | (std::uint32_t(to_byte(c.g)) << 8) | (std::uint32_t(to_byte(c.b)) << 16) |
         (std::uint32_t(to_byte(c.a)) << 24);
}

Color unpack_rgba8(std::uint32_t v) {
  return {float(v & 0xff) / 255.0f, float((v >> 8) & 0xff) / 255.0f, float((v >> 16) & 0xff) / 255.0f,
          float((v >> 24) & 0xff) / 255.0f};
}

Mesh::Mesh(std::vector<MeshVertex> vertices) : vertices_(std::move(vertices)), id_(g_next_mesh_id++) {
  if (vertices_.empty()) return;
  // Starting from a real vertex keeps the origin out of the bounds of a mesh that lies elsewhere.
  bounds_.min = bounds_.max = vertices_.front().position;
  for (const auto& v : vertices_) {
    bounds_.min = {std::min(bounds_.min.x, v.position.x), std::min(bounds_.min.y, v.position.y),
                   std::min(bounds_.min.z, v.position.z)};
    bounds_.max = {std::max(bounds_.max.x, v.position.x), std::max(bounds_.max.y, v.position.y),
                   std::max(bounds_.max.z, v.position.z)};
  }
}

void MeshBuilder::triangle(Vec3 a, Vec3 b, Vec3 c, Color color) {
  const Vec3 n = Vec3::cross(b - a, c - a).normalized();
  if (n.sqr_length() == 0) return;  // degenerate: nothing to see
  const std::uint32_t packed = pack_rgba8(color);
  vertices_.push_back({a, n, packed});
  vertices_.push_back({b, n, packed});
  vertices_.push_back({c, n, packed});
}

void MeshBuilder::quad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, Color color) {
  triangle(a, b, c, color);
  triangle(a, c, d, color);
}

void MeshBuilder::polygon(const std::vector<Vec3>& points, Color color) {
  // Five points give three triangles; fewer than three give none.
  for (std::size_t i = 1; i + 1 < points.size(); ++i) triangle(points[0], points[i], points[i + 1], color);
}

void MeshBuilder::append(const Mesh& mesh, const Mat4& transform) {
  // Normals go through the cofactor matrix so that non-uniform scales keep them square to the faces.
  const Vec3 c0{transform.at(0, 0), transform.at(1, 0), transform.at(2, 0)};
  const Vec3 c1{transform.at(0, 1), transform.at(1, 1), transform.at(2, 1)};
  const Vec3 c2{transform.at(0, 2), transform.at(1, 2), transform.at(2, 2)};
  const Vec3 n0 = Vec3::cross(c1, c2), n1 = Vec3::cross(c2, c0), n2 = Vec3::cross(c0, c1);
  // The sign of the determinant. A scale of (-1, 1, 1) gives -1 and turns an up normal into (0,
  // -1, 0), which the negation below puts right.
  const bool mirrored = Vec3::dot(c0, n0) < 0;
  const std::size_t first = vertices_.size();
  for (const auto& v : mesh.vertices()) {
    const Vec3 n = (n0 * v.normal.x + n1 * v.normal.y + n2 * v.normal.z).normalized();
    vertices_.push_back({transform.transform_point(v.position), mirrored ? -n : n, v.color});
  }
  if (mirrored)  // a mirror turns the winding around; swap two corners of every triangle
    for (std::size_t i = first; i + 2 < vertices_.size(); i += 3) std::swap(vertices_[i + 1], vertices_[i + 2]);
}

void MeshBuilder::append(const MeshBuilder& other, const Mat4& transform) {
  // The copy lets a builder be appended to itself, since vertices_ grows while the loop reads.
  Mesh tmp(other.vertices_);
  append(tmp, transform);
}

void MeshBuilder::tint_from(std::size_t first_vertex, Color tint) {
  // Take first_vertex from vertex_count() before adding the part to tint.
  for (std::size_t i = first_vertex; i < vertices_.size(); ++i)
    vertices_[i].color = pack_rgba8(unpack_rgba8(vertices_[i].color) * tint);
}

std::shared_ptr<Mesh> MeshBuilder::build() const { return std::make_shared<Mesh>(vertices_); }

}  // namespace engine
