/*
 * Builds a world ray from a screen point and finds what it meets, either the nearest mesh triangle
 * or a point on a level plane. The direction has unit length, so distances along it are world
 * distances, and the sphere test in pick_mesh depends on that. A miss, or a crossing at or behind
 * the ray's origin, gives nothing.
 */
#include "engine/editor/picking.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"

namespace engine {

Ray screen_ray(const Camera& camera, Vec2 screen) {
  const Vec3 origin = camera.transform().position();
  // Only the direction of this point matters; its depth of 100 drops out when the difference is
  // normalised.
  const Vec3 far_point = camera.screen_to_world_point({screen.x, screen.y, 100.0f});
  return {origin, (far_point - origin).normalized()};
}

namespace {

// Möller–Trumbore: the distance along the ray to the triangle, both faces counting.
std::optional<float> ray_triangle(const Ray& ray, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 e1 = b - a, e2 = c - a;
  const Vec3 p = Vec3::cross(ray.direction, e2);
  const float det = Vec3::dot(e1, p);
  // Near zero the ray runs along the triangle's plane or the triangle has no area, and the
  // division below would blow up. Testing the magnitude lets back faces through.
  if (std::fabs(det) < 1e-9f) return std::nullopt;
  const float inv = 1.0f / det;
  const Vec3 s = ray.origin - a;
  // u and v weigh b and c; a point is inside when both are at least 0 and their sum is at most 1.
  const float u = Vec3::dot(s, p) * inv;
  if (u < 0 || u > 1) return std::nullopt;
  const Vec3 q = Vec3::cross(s, e1);
  const float v = Vec3::dot(ray.direction, q) * inv;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float t = Vec3::dot(e2, q) * inv;
  if (t <= 0) return std::nullopt;
  return t;
}

}  // namespace

std::optional<PickHit> pick_mesh(const Scene& scene, const Ray& ray) {
  std::optional<PickHit> best;
  for (MeshRenderer* r : scene.find_components<MeshRenderer>()) {
    if (!r->enabled() || !r->mesh) continue;
    const Mat4& m = r->transform().local_to_world();
    // A sphere around the mesh first: most objects are nowhere near the ray.
    const Bounds& b = r->mesh->bounds();
    const Vec3 centre = m.transform_point(b.center());
    const Vec3 scale = r->transform().lossy_scale();
    // The largest axis scale makes the sphere cover a stretched mesh: radius 2 under scale (1, -3,
    // 2) gives 6. Mirrored axes are negative, hence fabs.
    const float radius = b.radius() * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const Vec3 to_centre = centre - ray.origin;
    const float along = Vec3::dot(to_centre, ray.direction);
    // This measures from the whole line, so a sphere behind the origin passes here and its
    // triangles are turned down by ray_triangle's t test.
    if ((to_centre - ray.direction * along).sqr_length() > radius * radius) continue;
    const auto& v = r->mesh->vertices();
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) {
      auto t = ray_triangle(ray, m.transform_point(v[i].position), m.transform_point(v[i + 1].position),
                            m.transform_point(v[i + 2].position));
      if (t && (!best || *t < best->distance)) best = PickHit{&r->game_object(), *t, ray.origin + ray.direction * *t};
    }
  }
  return best;
}

std::optional<Vec3> ray_at_height(const Ray& ray, float height) {
  if (std::fabs(ray.direction.y) < 1e-6f) return std::nullopt;
  // From height 60 with direction.y -0.5, the ground at 0 is (0 - 60) / -0.5 = 120 along the ray.
  const float t = (height - ray.origin.y) / ray.direction.y;
  if (t <= 0) return std::nullopt;
  return ray.origin + ray.direction * t;
}

}  // namespace engine
