/*
 * Holds the collider components: their checked settings, their shape descriptions and the geometry
 * queries on them. Setters repair or refuse bad values with a log line, store the result and call
 * shape_changed(), which tells the physics world while the collider is enabled. Each concrete
 * class packs its fields into a ColliderShape through shape(), and the shared queries in Collider
 * switch on its kind. Mesh and height-field shapes point into the collider's own vectors rather
 * than copying them, so a shape is good only until the next change. Height fields also keep a
 * cleaned copy of their samples, rebuilt on demand.
 */
#include "engine/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace {

// The smallest size or length the checks let through, which also keeps a checked height-field size
// from being a zero divisor.
constexpr float kMinSize = 1e-3f;

Vec3 abs3(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }
float largest(Vec3 v) { return std::max({v.x, v.y, v.z}); }
Vec3 axis_vector(int axis) { return axis == 0 ? Vec3::right() : (axis == 2 ? Vec3::forward() : Vec3::up()); }

// Projects p on the segment and clamps to its ends. From a = (0,0,0) to b = (0,2,0), p = (3,5,0)
// gives 10 / 4 = 2.5, clamped to 1, so b. A segment of almost no length returns a, which avoids
// dividing by zero for a capsule that has shrunk to a ball.
Vec3 closest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  const float len2 = ab.sqr_length();
  if (len2 < 1e-12f) return a;
  return a + ab * clamp01(Vec3::dot(p - a, ab) / len2);
}

// The capsule's core segment and radius in world space.
struct WorldCapsule {
  Vec3 a, b;
  float radius;
};
// The radius grows with the larger of the two scales across the axis, the height with the scale
// along it. Height includes the round ends: radius 0.5, height 2 along y and scale (1,2,3) give r
// = 1.5 and half = 2 * 2 * 0.5 - 1.5 = 0.5. When the ends take up the whole height, half is 0 and
// the capsule becomes a ball.
WorldCapsule world_capsule(const Transform& t, const ColliderShape& s) {
  const Vec3 scale = abs3(t.lossy_scale());
  const int axis = std::clamp(s.axis, 0, 2);
  const float across = axis == 0 ? std::max(scale.y, scale.z) : (axis == 1 ? std::max(scale.x, scale.z) : std::max(scale.x, scale.y));
  const float r = s.radius * across;
  const float half = std::max(0.0f, s.height * scale[axis] * 0.5f - r);
  const Vec3 c = t.transform_point(s.center);
  // The scale is already in half, so d has to be a unit vector for the ends to land right.
  const Vec3 d = t.transform_direction(axis_vector(axis));
  return {c - d * half, c + d * half, r};
}

// Starts from the first vertex, so the box holds nothing but real points; an empty list leaves
// both corners at a default Vec3.
void bounds_of(const std::vector<Vec3>& v, Vec3& lo, Vec3& hi) {
  lo = hi = v.empty() ? Vec3() : v.front();
  for (const Vec3& p : v) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
}

// Each lo must not exceed its hi, as std::clamp requires.
Vec3 clamp_box(Vec3 p, Vec3 lo, Vec3 hi) {
  return {std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z)};
}

// Appends a triangle, flipped if needed so that its normal points away from `inside`.
void add_outward(std::vector<Vec3>& verts, std::vector<int>& idx, Vec3 a, Vec3 b, Vec3 c, Vec3 inside) {
  // With a = (0,0,1), b = (1,0,1), c = (0,1,1) and inside at the origin, n is (0,0,1) and the dot
  // product is 1, so the order stays. The test uses final world positions, so a mirroring scale
  // cannot turn faces inward.
  const Vec3 n = Vec3::cross(b - a, c - a);
  const Vec3 centroid = (a + b + c) / 3.0f;
  if (Vec3::dot(n, centroid - inside) < 0) std::swap(b, c);
  // Every triangle brings its own three vertices; none are shared with its neighbours.
  const int base = int(verts.size());
  verts.insert(verts.end(), {a, b, c});
  idx.insert(idx.end(), {base, base + 1, base + 2});
}

// A ball (or a capsule: two half balls pulled apart along `axis`) as triangles.
void add_rounded(std::vector<Vec3>& verts, std::vector<int>& idx, Vec3 a, Vec3 b, float r) {
  // Seven rings of ten points, 30 degrees apart from pole to pole, end up as 100 triangles.
  constexpr int kRings = 6, kSegments = 10;
  Vec3 axis = (b - a).normalized();
  // A ball passes the same point twice, which gives no direction, so up stands in for the axis.
  if (axis.sqr_length() < 0.5f) axis = Vec3::up();
  // The cross product with up vanishes as the axis nears up, so right takes over there.
  const Vec3 side = std::fabs(axis.y) < 0.9f ? Vec3::cross(axis, Vec3::up()).normalized() : Vec3::right();
  const Vec3 other = Vec3::cross(axis, side);
  std::vector<Vec3> ring_points;
  // Rings from the pole at b's end down to the pole at a's end.
  for (int i = 0; i <= kRings; ++i) {
    const float polar = kPi * float(i) / kRings;
    // Rings 0 to 3 sit round b and rings 4 to 6 round a.
    const Vec3 centre = i <= kRings / 2 ? b : a;
    for (int j = 0; j < kSegments; ++j) {
      const float around = 2 * kPi * float(j) / kSegments;
      const Vec3 dir = axis * std::cos(polar) + (side * std::cos(around) + other * std::sin(around)) * std::sin(polar);
      ring_points.push_back(centre + dir * r);
    }
  }
  // The band between the last ring of one end and the first of the other covers the
  // straight part.
  for (int i = 0; i < kRings; ++i)
    for (int j = 0; j < kSegments; ++j) {
      // Wraps the last segment back to the first point, closing the ring.
      const int j2 = (j + 1) % kSegments;
      const Vec3 p00 = ring_points[size_t(i * kSegments + j)], p01 = ring_points[size_t(i * kSegments + j2)];
      const Vec3 p10 = ring_points[size_t((i + 1) * kSegments + j)], p11 = ring_points[size_t((i + 1) * kSegments + j2)];
      // The core point nearest this patch serves as the inside, so that normals along the straight
      // part point away from the core line and not from one end.
      const Vec3 inside = closest_on_segment((p00 + p11) * 0.5f, a, b);
      // At a pole the whole ring is one point, so one triangle of each patch there has no area and
      // is left out: the first in the top band, the second in the bottom one.
      if (i > 0) add_outward(verts, idx, p00, p01, p11, inside);
      if (i + 1 < kRings) add_outward(verts, idx, p00, p11, p10, inside);
    }
}

}  // namespace

// ---- Collider ----------------------------------------------------------------------------

Collider::~Collider() {
  // on_disable() clears system_, so this acts only on a collider destroyed while still registered.
  if (system_ && link_) system_->world().remove_collider(*this);
}

void Collider::on_enable() {
  // Without a physics system system_ stays null, and the later calls to the world are skipped.
  system_ = engine().system<PhysicsSystem>();
  if (system_) system_->world().add_collider(*this);
}

void Collider::on_disable() {
  if (system_) system_->world().remove_collider(*this);
  system_ = nullptr;
}

// While the collider is disabled the new values just stay in its fields; on_enable() hands the
// collider over again.
void Collider::shape_changed() {
  if (system_) system_->world().collider_changed(*this);
}

void Collider::report(const char* field, const std::string& problem) const {
  log_error(class_name() + " on " + name() + ": " + field + " " + problem);
}

// Returns a usable length whatever comes in: -2 becomes 2, 0 becomes 0.001, and NaN or infinity
// gives the fallback, which callers pass as the current value. Each correction is logged.
float Collider::checked_length(const char* field, float value, float fallback) const {
  if (!std::isfinite(value)) {
    report(field, "is not a finite number; kept " + format_float(fallback));
    return fallback;
  }
  float v = std::fabs(value);
  if (v < kMinSize) v = kMinSize;
  if (v != value) report(field, format_float(value) + " must be positive; using " + format_float(v));
  return v;
}

// Works axis by axis, so one bad component does not lose the others: (-2, 0, NaN) over a current
// (1, 1, 4) becomes (2, 0.001, 4).
Vec3 Collider::checked_size(Vec3 size, Vec3 current) const {
  Vec3 s = size;
  for (int axis = 0; axis < 3; ++axis) {
    float& v = axis == 0 ? s.x : (axis == 1 ? s.y : s.z);
    if (!std::isfinite(v)) v = current[axis];
    v = std::max(std::fabs(v), kMinSize);
  }
  if (!s.exactly(size)) report("size", to_string(size) + " must be positive finite numbers; using " + to_string(s));
  return s;
}

void Collider::set_is_trigger(bool trigger) {
  // An unchanged value returns early and spares the world an update.
  if (trigger == is_trigger_) return;
  is_trigger_ = trigger;
  shape_changed();
}

void Collider::set_center(Vec3 center) {
  // One bad component refuses the whole vector, unlike checked_size(), since a centre has no
  // sensible repair. Negative values are fine here.
  if (!center.is_finite()) {
    report("center", to_string(center) + " is not finite; kept " + to_string(center_));
    return;
  }
  center_ = center;
  shape_changed();
}

void Collider::set_friction(float friction) {
  if (!std::isfinite(friction) || friction < 0) {
    // A negative value becomes 0, while NaN or infinity keeps the old friction. There is no upper
    // limit.
    const float f = std::isfinite(friction) ? 0.0f : friction_;
    report("friction", format_float(friction) + " must be 0 or more; using " + format_float(f));
    friction = f;
  }
  friction_ = friction;
  shape_changed();
}

void Collider::set_bounciness(float bounciness) {
  if (!std::isfinite(bounciness) || bounciness < 0 || bounciness > 1) {
    // 1.5 becomes 1 and -1 becomes 0; a value that is not finite keeps the old one.
    const float b = std::isfinite(bounciness) ? clamp01(bounciness) : bounciness_;
    report("bounciness", format_float(bounciness) + " must be 0 to 1; using " + format_float(b));
    bounciness = b;
  }
  bounciness_ = bounciness;
  shape_changed();
}

// Climbs from this object to the root and takes the nearest enabled body. A disabled one is passed
// over, so the search goes on to the parents behind it.
Rigidbody* Collider::attached_rigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    if (Rigidbody* rb = t->game_object().get_component<Rigidbody>(); rb && rb->is_active_and_enabled()) return rb;
  return nullptr;
}

// Takes and returns world positions. For box, sphere and capsule a point inside comes back as
// itself, up to rounding, which contains() relies on. A mesh is answered by its bounding box in
// local space, not by its triangles, and the box is worked out anew from all the vertices on each
// call.
Vec3 Collider::closest_point(Vec3 point) const {
  const ColliderShape s = shape();
  const Transform& t = transform();
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      const Vec3 local = t.inverse_transform_point(point);
      return t.transform_point(clamp_box(local, s.center - s.half_extents, s.center + s.half_extents));
    }
    case ColliderShape::Kind::Sphere: {
      const Vec3 c = t.transform_point(s.center);
      // A ball stays a ball under uneven scale: radius 0.5 with scale (1,3,2) becomes 1.5.
      const float r = s.radius * largest(abs3(t.lossy_scale()));
      const Vec3 d = point - c;
      return d.length() <= r ? point : c + d.normalized() * r;
    }
    case ColliderShape::Kind::Capsule: {
      const WorldCapsule cap = world_capsule(t, s);
      const Vec3 core = closest_on_segment(point, cap.a, cap.b);
      const Vec3 d = point - core;
      return d.length() <= cap.radius ? point : core + d.normalized() * cap.radius;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.vertices || s.vertices->empty()) return t.position();
      Vec3 lo, hi;
      bounds_of(*s.vertices, lo, hi);
      return t.transform_point(clamp_box(t.inverse_transform_point(point), lo + s.center, hi + s.center));
    }
    case ColliderShape::Kind::HeightField: {
      const Vec3 local = t.inverse_transform_point(point) - s.center;
      // Clamps x and z into the field's footprint, then takes the height from the sample there.
      // The result is the surface point in that column, which on a slope need not be the nearest
      // one.
      const Vec3 on = clamp_box(local, Vec3(), Vec3(s.size.x, 0, s.size.z));
      // The cast relies on HeightFieldCollider being the class that reports this kind.
      const auto* field = static_cast<const HeightFieldCollider*>(this);
      const Vec3 surface = t.transform_point(on + s.center);
      return {surface.x, field->sample_height(surface), surface.z};
    }
    case ColliderShape::Kind::None: break;
  }
  return t.position();
}

// Inside means that closest_point() gives the point back. The limit of 1e-12 is a squared length,
// so 1e-6 units of rounding from the trip through local space are forgiven. Open meshes, height
// fields and empty shapes contain nothing.
bool Collider::contains(Vec3 point) const {
  const ColliderShape s = shape();
  switch (s.kind) {
    case ColliderShape::Kind::Box:
    case ColliderShape::Kind::Sphere:
    case ColliderShape::Kind::Capsule: return (closest_point(point) - point).sqr_length() < 1e-12f;
    case ColliderShape::Kind::Mesh: return s.convex && (closest_point(point) - point).sqr_length() < 1e-12f;
    default: return false;
  }
}

// Adds to what the lists already hold, so several colliders can share one pair of lists. New
// indices must therefore be offset by the vertex count found on entry.
void Collider::append_world_triangles(std::vector<Vec3>& verts, std::vector<int>& idx) const {
  const ColliderShape s = shape();
  const Transform& t = transform();
  switch (s.kind) {
    case ColliderShape::Kind::Box: {
      Vec3 corners[8];
      for (int i = 0; i < 8; ++i) {
        // The bits of i choose the sides: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 is (+x,
        // -y, +z).
        const Vec3 sign(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
        corners[i] = t.transform_point(s.center + Vec3::scale(s.half_extents, sign));
      }
      const Vec3 inside = t.transform_point(s.center);
      // Faces in the order -x, +x, -y, +y, -z, +z. The four corners run round the face, so cutting
      // from the first to the third gives two triangles; add_outward() settles their winding.
      static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
      for (const auto& f : kFaces) {
        add_outward(verts, idx, corners[f[0]], corners[f[1]], corners[f[2]], inside);
        add_outward(verts, idx, corners[f[0]], corners[f[2]], corners[f[3]], inside);
      }
      break;
    }
    case ColliderShape::Kind::Sphere: {
      const Vec3 c = t.transform_point(s.center);
      add_rounded(verts, idx, c, c, s.radius * largest(abs3(t.lossy_scale())));
      break;
    }
    case ColliderShape::Kind::Capsule: {
      const WorldCapsule cap = world_capsule(t, s);
      add_rounded(verts, idx, cap.a, cap.b, cap.radius);
      break;
    }
    case ColliderShape::Kind::Mesh: {
      if (!s.vertices || !s.triangles) break;
      // Vertices are copied once and stay shared, in their own order, so each index only needs
      // base added.
      const int base = int(verts.size());
      const int n = int(s.vertices->size());
      for (const Vec3& v : *s.vertices) verts.push_back(t.transform_point(v + s.center));
      const auto& tri = *s.triangles;
      for (size_t i = 0; i + 2 < tri.size(); i += 3) {
        // A triangle with an index outside the vertex list is skipped whole; the setters do not
        // check that range. With 4 vertices, index 3 is the last good one.
        if (tri[i] < 0 || tri[i + 1] < 0 || tri[i + 2] < 0 || tri[i] >= n || tri[i + 1] >= n || tri[i + 2] >= n) continue;
        idx.insert(idx.end(), {base + tri[i], base + tri[i + 1], base + tri[i + 2]});
      }
      break;
    }
    case ColliderShape::Kind::HeightField: {
      // At least two samples a side are needed, as the spacing divides by n - 1.
      if (!s.heights || s.resolution < 2) break;
      const int n = s.resolution;
      const int base = int(verts.size());
      // Five samples over a size of 10 lie 2.5 apart.
      const float dx = s.size.x / float(n - 1), dz = s.size.z / float(n - 1);
      verts.reserve(verts.size() + size_t(n) * size_t(n));
      // Row by row along z with x running fastest, matching the j * n + i layout of the samples.
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
          verts.push_back(t.transform_point(
              s.center + Vec3(float(i) * dx, (*s.heights)[size_t(j * n + i)] * s.size.y, float(j) * dz)));
      idx.reserve(idx.size() + size_t(n - 1) * size_t(n - 1) * 6);
      // The same diagonal as the physics height field, wound to face up.
      for (int j = 0; j + 1 < n; ++j)
        for (int i = 0; i + 1 < n; ++i) {
          // With n = 3 and base 0, cell (1,1) has corners 4, 5, 7 and 8, and is cut from 4 to 8
          // into (4,7,8) and (4,8,5).
          const int v00 = base + j * n + i, v10 = v00 + 1, v01 = v00 + n, v11 = v01 + 1;
          idx.insert(idx.end(), {v00, v01, v11, v00, v11, v10});
        }
      break;
    }
    case ColliderShape::Kind::None: break;
  }
}

// Properties are bound to the setters, so values that arrive this way get the same checks as calls
// from code.
void Collider::describe(ClassBuilder<Collider>& c) {
  c.property("is_trigger", &Collider::is_trigger, &Collider::set_is_trigger)
      .property("center", &Collider::center, &Collider::set_center)
      .property("friction", &Collider::friction, &Collider::set_friction)
      .property("bounciness", &Collider::bounciness, &Collider::set_bounciness);
}

// ---- Box, sphere, capsule ----------------------------------------------------------------

void BoxCollider::set_size(Vec3 size) {
  size_ = checked_size(size, size_);
  shape_changed();
}

ColliderShape BoxCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Box;
  s.center = center();
  // The shape measures from the centre: size (2,4,6) gives half extents (1,2,3).
  s.half_extents = size_ * 0.5f;
  return s;
}

void BoxCollider::describe(ClassBuilder<BoxCollider>& c) { c.property("size", &BoxCollider::size, &BoxCollider::set_size); }

void SphereCollider::set_radius(float radius) {
  // The current radius is the fallback, so a value that is not finite changes nothing.
  radius_ = checked_length("radius", radius, radius_);
  shape_changed();
}

ColliderShape SphereCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Sphere;
  s.center = center();
  s.radius = radius_;
  return s;
}

void SphereCollider::describe(ClassBuilder<SphereCollider>& c) {
  c.property("radius", &SphereCollider::radius, &SphereCollider::set_radius);
}

void CapsuleCollider::set_radius(float radius) {
  radius_ = checked_length("radius", radius, radius_);
  shape_changed();
}

void CapsuleCollider::set_height(float height) {
  // This is the full height with both round ends. At scale 1, height 1 with radius 0.5 leaves no
  // straight part.
  height_ = checked_length("height", height, height_);
  shape_changed();
}

void CapsuleCollider::set_direction(int axis) {
  // Refused rather than clamped, so a wrong number does not quietly pick another axis.
  if (axis < 0 || axis > 2) {
    report("direction", std::to_string(axis) + " must be 0 (x), 1 (y) or 2 (z); kept " + std::to_string(direction_));
    return;
  }
  direction_ = axis;
  shape_changed();
}

ColliderShape CapsuleCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Capsule;
  s.center = center();
  s.radius = radius_;
  s.height = height_;
  s.axis = direction_;
  return s;
}

void CapsuleCollider::describe(ClassBuilder<CapsuleCollider>& c) {
  c.property("radius", &CapsuleCollider::radius, &CapsuleCollider::set_radius)
      .property("height", &CapsuleCollider::height, &CapsuleCollider::set_height)
      .property("direction", &CapsuleCollider::direction, &CapsuleCollider::set_direction)
      .choices({"x", "y", "z"});
}

// ---- Mesh --------------------------------------------------------------------------------

void MeshCollider::set_vertices(std::vector<Vec3> vertices) {
  size_t bad = 0;
  for (Vec3& v : vertices)
    if (!v.is_finite()) {
      // Replaced and not removed, because dropping a vertex would shift the indices of all that
      // follow.
      v = Vec3();
      ++bad;
    }
  if (bad) report("vertices", std::to_string(bad) + " of them are not finite; they are put at the origin");
  vertices_ = std::move(vertices);
  shape_changed();
}

void MeshCollider::set_triangles(std::vector<int> triangles) {
  if (triangles.size() % 3 != 0) {
    report("triangles", "holds " + std::to_string(triangles.size()) + " indices, not a multiple of 3; the rest is dropped");
    // Integer division drops the incomplete triangle: 8 indices become 6.
    triangles.resize(triangles.size() / 3 * 3);
  }
  triangles_ = std::move(triangles);
  shape_changed();
}

// Each call reports a change of its own, so for a moment the new vertices stand beside the old
// triangles. Readers of the shape must check indices, as append_world_triangles() does.
void MeshCollider::set_mesh(std::vector<Vec3> vertices, std::vector<int> triangles) {
  set_vertices(std::move(vertices));
  set_triangles(std::move(triangles));
}

void MeshCollider::set_convex(bool convex) {
  convex_ = convex;
  shape_changed();
}

ColliderShape MeshCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::Mesh;
  s.center = center();
  // Pointers into this collider, not copies: they hold until the lists are replaced or the
  // collider is destroyed.
  s.vertices = &vertices_;
  s.triangles = &triangles_;
  s.convex = convex_;
  return s;
}

void MeshCollider::describe(ClassBuilder<MeshCollider>& c) {
  c.property("vertices", &MeshCollider::vertex_list, &MeshCollider::set_vertices)
      .property("triangles", &MeshCollider::triangle_list, &MeshCollider::set_triangles)
      .property("convex", &MeshCollider::convex, &MeshCollider::set_convex);
}

// ---- Height field --------------------------------------------------------------------------

void HeightFieldCollider::set_resolution(int samples_per_side) {
  if (samples_per_side < 2 || samples_per_side > 4097) {
    // 1 becomes 2, the least that forms a cell, and 5000 becomes 4097.
    const int r = std::clamp(samples_per_side, 2, 4097);
    report("resolution", std::to_string(samples_per_side) + " must be 2 to 4097; using " + std::to_string(r));
    samples_per_side = r;
  }
  resolution_ = samples_per_side;
  // Cleared before shape_changed(), so that a shape read during the update gets samples for the
  // new resolution.
  checked_valid_ = false;
  shape_changed();
}

void HeightFieldCollider::set_size(Vec3 size) {
  // The cleaned samples stay valid, since they are fractions of the size and are scaled only when
  // used.
  size_ = checked_size(size, size_);
  shape_changed();
}

void HeightFieldCollider::set_heights(std::vector<float> heights) {
  // Stored as given. A later change of resolution then refits the full list, not one already cut
  // to the old size.
  heights_ = std::move(heights);
  checked_valid_ = false;
  shape_changed();
}

// Returns exactly resolution * resolution samples in 0..1. The result is cached until the samples
// or the resolution change, so problems are logged once per change and not on every read. For
// resolution 3, which needs 9, a list of 7 gains two zeros and a list of 10 loses its last value.
const std::vector<float>& HeightFieldCollider::checked_heights() const {
  if (checked_valid_) return checked_;
  const size_t want = size_t(resolution_) * size_t(resolution_);
  checked_ = heights_;
  size_t clamped = 0;
  for (float& h : checked_) {
    const float c = std::isfinite(h) ? clamp01(h) : 0.0f;
    // NaN differs from everything, so a sample replaced by 0 is counted here too.
    if (c != h) ++clamped;
    h = c;
  }
  if (clamped) report("heights", std::to_string(clamped) + " values are not in 0..1; they are clamped (not numbers: 0)");
  // An empty list is a plain flat field and earns no message.
  if (!heights_.empty() && checked_.size() != want)
    report("heights", "holds " + std::to_string(heights_.size()) + " values but the resolution " +
                          std::to_string(resolution_) + " needs " + std::to_string(want) + "; the rest is flat");
  checked_.resize(want, 0.0f);
  checked_valid_ = true;
  return checked_;
}

// Gives the world height of the surface at the point's place in the field; the point's own height
// affects the result only if the transform is tilted. Outside the footprint it falls back to the
// object's own y.
float HeightFieldCollider::sample_height(Vec3 world_point) const {
  const Transform& t = transform();
  const Vec3 local = t.inverse_transform_point(world_point) - center();
  const auto& h = checked_heights();
  const int n = resolution_;
  // Turns the position into grid units: with size 10 and 5 samples, x = 6 gives 2.4, which is cell
  // 2 at u = 0.4.
  const float fx = local.x / size_.x * float(n - 1), fz = local.z / size_.z * float(n - 1);
  // Written as a negated test so that NaN, which fails every comparison, also takes the way out.
  if (!(fx >= 0 && fz >= 0 && fx <= float(n - 1) && fz <= float(n - 1))) return t.position().y;
  // On the far edge fx equals n - 1, and the limit n - 2 keeps i + 1 inside the row. With n = 5,
  // fx = 4 becomes cell 3 at u = 1.
  const int i = std::min(int(fx), n - 2), j = std::min(int(fz), n - 2);
  const float u = fx - float(i), v = fz - float(j);
  // For h00 = 0, h10 = 0.2, h01 = 0.4, h11 = 1 at u = 0.25, v = 0.5, the v >= u side gives 0.5 *
  // 0.4 + 0.25 * 0.6 = 0.35. On the diagonal both formulas agree, so the surface has no step
  // there.
  const float h00 = h[size_t(j * n + i)], h10 = h[size_t(j * n + i + 1)];
  const float h01 = h[size_t((j + 1) * n + i)], h11 = h[size_t((j + 1) * n + i + 1)];
  // Interpolated on the triangle the point lies in, with the physics' diagonal.
  const float y = v >= u ? h00 + v * (h01 - h00) + u * (h11 - h01) : h00 + u * (h10 - h00) + v * (h11 - h10);
  return t.transform_point(center() + Vec3(local.x, y * size_.y, local.z)).y;
}

ColliderShape HeightFieldCollider::shape() const {
  ColliderShape s;
  s.kind = ColliderShape::Kind::HeightField;
  s.center = center();
  // Points at the cleaned copy, whose length matches the resolution, so readers can index it
  // without checks of their own.
  s.heights = &checked_heights();
  s.resolution = resolution_;
  s.size = size_;
  return s;
}

void HeightFieldCollider::describe(ClassBuilder<HeightFieldCollider>& c) {
  c.property("resolution", &HeightFieldCollider::resolution, &HeightFieldCollider::set_resolution)
      .property("size", &HeightFieldCollider::size, &HeightFieldCollider::set_size)
      .property("heights", &HeightFieldCollider::height_list, &HeightFieldCollider::set_heights);
}

}  // namespace engine
