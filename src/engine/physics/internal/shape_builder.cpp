/*
 * Turns a collider's description into a Bullet collision shape for one object scale, along with
 * its volume and its offset from the object's origin. build_shape reads the description, places
 * the centre and hands over to one builder per kind. The scale is baked into the dimensions, so
 * another scale needs another build. The result also holds the vertex, index and height arrays its
 * shape is built on, and must therefore live as long as the shape. When the geometry cannot be
 * used, the result comes back without a shape, which callers have to check.
 */
#include "engine/physics/internal/shape_builder.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/internal/terrain_contact.h"

namespace engine::physics_internal {

namespace {

// Smallest half extent or radius, so that a flat box or a zero scale still gives a shape with some
// thickness.
constexpr float kMinExtent = 1e-4f;

// Drops the sign of a mirrored scale, since sizes must not be negative: -2 sizes a shape like 2.
Vec3 abs_scale(Vec3 s) { return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)}; }
float largest(Vec3 s) { return std::max({s.x, s.y, s.z}); }

void build_box(const ColliderShape& form, Vec3 s, BuiltShape& out) {
  const Vec3 h = Vec3::scale(form.half_extents, s);
  const btVector3 half(std::max(h.x, kMinExtent), std::max(h.y, kMinExtent), std::max(h.z, kMinExtent));
  out.shape = std::make_unique<btBoxShape>(half);
  out.volume = 8.0f * half.x() * half.y() * half.z();
}

void build_sphere(const ColliderShape& form, Vec3 s, BuiltShape& out) {
  // A sphere cannot be stretched into an ellipsoid, so the largest axis decides: radius 0.5 at
  // scale (1, 2, 3) becomes 1.5.
  const float r = std::max(form.radius * largest(s), kMinExtent);
  out.shape = std::make_unique<btSphereShape>(r);
  out.volume = 4.0f / 3.0f * kPi * r * r * r;
}

void build_capsule(const ColliderShape& form, Vec3 s, BuiltShape& out) {
  const int axis = std::clamp(form.axis, 0, 2);
  const float across = axis == 0 ? std::max(s.y, s.z) : (axis == 1 ? std::max(s.x, s.z) : std::max(s.x, s.y));
  const float r = std::max(form.radius * across, kMinExtent);
  const float along = form.height * s[axis];
  // The height includes both round caps, while Bullet wants only the straight part. Height 2 with
  // radius 0.5 leaves 1; height 0.8 would leave -0.2, so it is clamped to 0 and the capsule
  // becomes a sphere.
  const float cylinder = std::max(along - 2.0f * r, 0.0f);
  if (axis == 0) out.shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
  else if (axis == 1) out.shape = std::make_unique<btCapsuleShape>(r, cylinder);
  else out.shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
  out.volume = kPi * r * r * cylinder + 4.0f / 3.0f * kPi * r * r * r;
}

void build_mesh(const Collider& collider, const ColliderShape& form, Vec3 s, bool on_moving_body, BuiltShape& out) {
  const auto& vertices = *form.vertices;
  const auto& triangles = *form.triangles;
  // Keep only triangles whose indices point at vertices.
  std::vector<int> indices;
  indices.reserve(triangles.size());
  // Leftover indices that do not complete a triangle are ignored: 7 indices give two triangles.
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    const int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
    const int n = int(vertices.size());
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
    indices.insert(indices.end(), {a, b, c});
  }
  // A hull is made from the vertices alone, so only a triangle mesh needs usable triangles.
  if (vertices.empty() || (indices.empty() && !(form.convex || on_moving_body))) {
    log_error("MeshCollider on " + collider.name() + ": the mesh has no usable triangles; it does not collide");
    return;
  }
  // The bounds start inside out, so the first vertex sets both corners.
  btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
  if (form.convex || on_moving_body) {
    auto hull = std::make_unique<btConvexHullShape>();
    for (const Vec3& v : vertices) {
      const btVector3 p = to_bt(Vec3::scale(v, s));
      // Passing false puts off recomputing the bounds for each point; recalcLocalAabb does it once
      // after the loop.
      hull->addPoint(p, false);
      lo.setMin(p);
      hi.setMax(p);
    }
    hull->recalcLocalAabb();
    hull->optimizeConvexHull();
    out.shape = std::move(hull);
  } else {
    out.mesh_vertices.reserve(vertices.size() * 3);
    for (const Vec3& v : vertices) {
      const Vec3 p = Vec3::scale(v, s);
      out.mesh_vertices.insert(out.mesh_vertices.end(), {p.x, p.y, p.z});
      lo.setMin(to_bt(p));
      hi.setMax(to_bt(p));
    }
    // Bullet's vertex array stores pointers and does not copy, so the indices move to their final
    // place before their address is taken. Neither array may be resized afterwards.
    out.mesh_indices = std::move(indices);
    out.mesh = std::make_unique<btTriangleIndexVertexArray>(
        int(out.mesh_indices.size() / 3), out.mesh_indices.data(), int(3 * sizeof(int)), int(vertices.size()),
        out.mesh_vertices.data(), int(3 * sizeof(btScalar)));
    out.shape = std::make_unique<btBvhTriangleMeshShape>(out.mesh.get(), true, true);
  }
  const btVector3 extent = hi - lo;
  // The volume of the bounding box stands in for that of the mesh: extents of 2, 1 and 3 give 6,
  // whatever the form inside.
  out.volume = std::max(extent.x() * extent.y() * extent.z(), 0.0f);
}

void build_height_field(const Collider& collider, const ColliderShape& form, Vec3 s, BuiltShape& out) {
  const int n = form.resolution;
  const Vec3 size = Vec3::scale(form.size, s);
  const auto& normalised = *form.heights;
  out.heights.resize(normalised.size());
  float lo = 0, hi = 0;
  for (size_t i = 0; i < normalised.size(); ++i) {
    out.heights[i] = normalised[i] * size.y;
    // The first sample sets both limits, so that the initial 0 does not widen the range of a
    // terrain lying wholly above or below it.
    lo = i == 0 ? out.heights[i] : std::min(lo, out.heights[i]);
    hi = i == 0 ? out.heights[i] : std::max(hi, out.heights[i]);
  }
  if (hi - lo < 1e-3f) hi = lo + 1e-3f;  // Bullet wants a height range
  auto field = std::make_unique<TerrainShape>(n, n, out.heights.data(), lo, hi, 1, false);
  // The heights are already scaled, so y stays 1. A row of n samples spans n - 1 cells: size 100
  // with 5 samples gives a spacing of 25.
  field->setLocalScaling(btVector3(size.x / float(n - 1), 1.0f, size.z / float(n - 1)));
  field->buildAccelerator();
  out.shape = std::move(field);
  // Bullet centres the grid on its bounds; ours starts at the object's origin.
  out.local.setOrigin(out.local.getOrigin() + btVector3(size.x * 0.5f, (lo + hi) * 0.5f, size.z * 0.5f));
  (void)collider;
}

}  // namespace

std::unique_ptr<BuiltShape> build_shape(const Collider& collider, Vec3 scale, bool on_moving_body) {
  auto out = std::make_unique<BuiltShape>();
  const ColliderShape form = collider.shape();
  // A scale with a NaN or infinite part is replaced by one as a whole, which keeps such values out
  // of the shape's dimensions.
  const Vec3 s = abs_scale(scale.is_finite() ? scale : Vec3::one());
  out->local.setOrigin(to_bt(Vec3::scale(form.center, s)));
  switch (form.kind) {
    case ColliderShape::Kind::Box: build_box(form, s, *out); break;
    case ColliderShape::Kind::Sphere: build_sphere(form, s, *out); break;
    case ColliderShape::Kind::Capsule: build_capsule(form, s, *out); break;
    case ColliderShape::Kind::Mesh:
      if (form.vertices && form.triangles) build_mesh(collider, form, s, on_moving_body, *out);
      break;
    case ColliderShape::Kind::HeightField:
      if (on_moving_body) {
        log_error("HeightFieldCollider on " + collider.name() +
                  ": a height field cannot move with a rigid body; it does not collide");
        break;
      }
      // Two samples per side are the least that make a cell; with one, the spacing would divide by
      // zero.
      if (form.heights && form.resolution >= 2) build_height_field(collider, form, s, *out);
      break;
    case ColliderShape::Kind::None: break;
  }
  return out;
}

}  // namespace engine::physics_internal
