/*
 * Makes a ray from a screen point and finds where a ray meets meshes, terrain, an axis or a level
 * plane. Distances along a ray are world lengths because its direction has unit length, and the
 * mesh and axis tests rely on that too. Meshes are tested triangle by triangle, terrain is sampled
 * in steps, and the other two are solved directly.
 */
#include "engine/editor/picking.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/terrain.h"

namespace engine {

Ray screen_ray(const Camera& camera, Vec2 screen) {
  const Vec3 origin = camera.transform().position();
  // The depth of 100 only serves to get a direction; normalizing drops the length.
  const Vec3 far_point = camera.screen_to_world_point({screen.x, screen.y, 100.0f});
  return {origin, (far_point - origin).normalized()};
}

namespace {

// Möller–Trumbore: the distance along the ray to the triangle, both faces counting.
std::optional<float> ray_triangle(const Ray& ray, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 e1 = b - a, e2 = c - a;
  const Vec3 p = Vec3::cross(ray.direction, e2);
  const float det = Vec3::dot(e1, p);
  // Near zero the ray runs along the triangle's plane or the triangle has no area, and dividing
  // would blow up. Testing the size, not the sign, keeps back faces.
  if (std::fabs(det) < 1e-9f) return std::nullopt;
  const float inv = 1.0f / det;
  const Vec3 s = ray.origin - a;
  const float u = Vec3::dot(s, p) * inv;
  if (u < 0 || u > 1) return std::nullopt;
  const Vec3 q = Vec3::cross(s, e1);
  const float v = Vec3::dot(ray.direction, q) * inv;
  // u and v weigh b and c, and a gets the rest: 0.7 and 0.5 add up to 1.2, so that point lies
  // outside.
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
    // The largest scale keeps the sphere around a stretched mesh: radius 2 scaled by (1, -3, 2)
    // gives 6.
    const float radius = b.radius() * std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
    const Vec3 to_centre = centre - ray.origin;
    const float along = Vec3::dot(to_centre, ray.direction);
    // This measures from the whole line, so a mesh behind the origin can pass; ray_triangle then
    // drops it by its t.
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

std::optional<Vec3> ray_terrain(const Scene& scene, const Ray& ray, float max_distance) {
  std::vector<Terrain*> terrains;
  float step = 1e9f;
  for (Terrain* t : scene.find_components<Terrain>()) {
    if (!t->data) continue;
    terrains.push_back(t);
    step = std::min({step, t->data->cell_size_x(), t->data->cell_size_z()});
  }
  if (terrains.empty()) return std::nullopt;
  // Half the smallest cell of all the terrains: cells of 1 and 3 give steps of 0.5, cells of 10
  // are held to 2.
  step = std::clamp(step * 0.5f, 0.05f, 2.0f);
  // Above ground is positive; off the terrain counts as nothing to meet.
  auto above = [&](float t) -> std::optional<float> {
    const Vec3 p = ray.origin + ray.direction * t;
    float ground = 0;
    if (!ground_height_below(terrains, p, ground)) return std::nullopt;
    return p.y - ground;
  };
  std::optional<float> last = above(0);
  float last_t = 0;
  for (float t = step; t <= max_distance; t += step) {
    const auto h = above(t);
    // Both samples need ground under them, so coming in over the terrain's edge already below its
    // surface is no hit.
    if (h && last && *last > 0 && *h <= 0) {
      // Halve the step between the last point above the ground and the first below.
      float lo = last_t, hi = t;
      // 24 halvings bring a step of 2 down to about 0.0000001.
      for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (lo + hi);
        const auto m = above(mid);
        if (m && *m > 0) lo = mid;
        else hi = mid;
      }
      return ray.origin + ray.direction * hi;
    }
    last = h;
    last_t = t;
  }
  return std::nullopt;
}

std::optional<Vec3> ray_axis_point(const Ray& ray, Vec3 origin, Vec3 axis) {
  // The closest points of two lines: solve for the parameter along the axis.
  const Vec3 w = origin - ray.origin;
  const float b = Vec3::dot(axis, ray.direction);
  // With both directions of unit length this is the squared sine of the angle between them.
  const float denom = 1 - b * b;
  if (std::fabs(denom) < 1e-5f) return std::nullopt;  // looking along the axis
  const float d = Vec3::dot(axis, w), e = Vec3::dot(ray.direction, w);
  // For the x axis through zero and a ray going straight down from (3, 5, 0), b is 0 and d is -3,
  // so s is 3.
  const float s = (b * e - d) / denom;
  return origin + axis * s;
}

std::optional<Vec3> ray_at_height(const Ray& ray, float height) {
  if (std::fabs(ray.direction.y) < 1e-6f) return std::nullopt;
  // From height 10 with direction.y -0.5, height 0 is reached at t = 20.
  const float t = (height - ray.origin.y) / ray.direction.y;
  if (t <= 0) return std::nullopt;
  return ray.origin + ray.direction * t;
}

}  // namespace engine
