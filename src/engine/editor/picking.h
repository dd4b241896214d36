// Picking in the editor: the ray under a screen point, the object whose drawn triangles
// it meets first, where it meets the ground, and where it meets a level height.
#pragma once

#include <optional>

#include "engine/math/vec.h"

namespace engine {

class Camera;
class GameObject;
class Scene;

struct Ray {
  Vec3 origin;
  Vec3 direction;  // unit length
};

// The ray from the camera through a point of the screen (pixels, origin bottom-left).
Ray screen_ray(const Camera& camera, Vec2 screen);

struct PickHit {
  GameObject* object = nullptr;  // the object whose mesh was hit
  float distance = 0;
  Vec3 point;
};

// The nearest mesh the ray meets among the scene's active objects with an enabled mesh
// renderer; nothing when it meets none.
std::optional<PickHit> pick_mesh(const Scene& scene, const Ray& ray);
// Where the ray first meets the scene's terrain, within `max_distance`; nothing when it
// meets none (it passes over, or there is no terrain).
std::optional<Vec3> ray_terrain(const Scene& scene, const Ray& ray, float max_distance = 3000);
// The point of the line through `origin` along `axis` (unit) nearest to the ray: where a
// drag along that axis has got to.
std::optional<Vec3> ray_axis_point(const Ray& ray, Vec3 origin, Vec3 axis);
// Where the ray crosses the horizontal plane at `height`; nothing when it runs parallel
// or away from it.
std::optional<Vec3> ray_at_height(const Ray& ray, float height);

}  // namespace engine
