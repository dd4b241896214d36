// Colliders: the shapes that bodies and static geometry collide with, trigger volumes
// among them. A collider on an object with a rigid body (or below one) is part of that
// body; any other collider is static geometry, which moves only when code moves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"

namespace engine {

class PhysicsSystem;
class Rigidbody;
namespace physics_internal {
class PhysicsWorld;
struct ColliderLink;
}  // namespace physics_internal

// A collider's geometry in its object's frame, before the object's scale; what the
// physics backend and the navigation builder turn into their own shapes.
struct ColliderShape {
  enum class Kind { None, Box, Sphere, Capsule, Mesh, HeightField };
  Kind kind = Kind::None;
  Vec3 center;             // offset in the object's frame
  Vec3 half_extents;       // box
  float radius = 0;        // sphere, capsule
  float height = 0;        // capsule, end to end including the caps
  int axis = 1;            // capsule: 0 along x, 1 along y, 2 along z
  bool convex = false;     // mesh: collide with its convex hull
  const std::vector<Vec3>* vertices = nullptr;   // mesh
  const std::vector<int>* triangles = nullptr;   // mesh: three vertex indices per triangle
  const std::vector<float>* heights = nullptr;   // height field: resolution x resolution, 0..1
  int resolution = 0;      // height field samples per side
  Vec3 size;               // height field: extent along x, full height, extent along z
};

class Collider : public Component {
 public:
  Collider() = default;
  ~Collider() override;

  // A trigger volume reports contacts as enter / stay / exit events instead of colliding.
  bool is_trigger() const { return is_trigger_; }
  void set_is_trigger(bool trigger);
  Vec3 center() const { return center_; }
  void set_center(Vec3 center);
  // Surface material: friction 0 (ice) and up; bounciness 0 (none) to 1 (no energy lost).
  // Two touching colliders use the average of their values.
  float friction() const { return friction_; }
  void set_friction(float friction);
  float bounciness() const { return bounciness_; }
  void set_bounciness(float bounciness);

  // The enabled rigid body this collider moves with: on its own object or the nearest
  // parent that has one. Null for static geometry.
  Rigidbody* attached_rigidbody() const;

  virtual ColliderShape shape() const = 0;
  // The point of the collider nearest to `point` (the point itself when it is inside).
  Vec3 closest_point(Vec3 point) const;
  // Whether a point lies inside the collider's volume; surfaces (height fields and
  // meshes that are not convex) have no inside.
  bool contains(Vec3 point) const;
  // The collider's surface as world-space triangles, appended (the navigation mesh is
  // built from these). Vertex order gives outward normals (v1 - v0) x (v2 - v0).
  void append_world_triangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const;

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<Collider>& c);

 protected:
  // Subclasses call this after a field that changes the geometry was set.
  void shape_changed();
  // One error line naming this collider, its object and the field.
  void report(const char* field, const std::string& problem) const;
  float checked_length(const char* field, float value, float fallback) const;
  // A size whose every axis is a positive finite number (a non-finite axis keeps `current`'s).
  Vec3 checked_size(Vec3 size, Vec3 current) const;

 private:
  friend class physics_internal::PhysicsWorld;

  bool is_trigger_ = false;
  Vec3 center_;
  float friction_ = 0.6f;
  float bounciness_ = 0.0f;
  PhysicsSystem* system_ = nullptr;
  physics_internal::ColliderLink* link_ = nullptr;
};

class BoxCollider final : public Collider {
 public:
  Vec3 size() const { return size_; }
  void set_size(Vec3 size);
  ColliderShape shape() const override;
  static void describe(ClassBuilder<BoxCollider>& c);

 private:
  Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void set_radius(float radius);
  ColliderShape shape() const override;
  static void describe(ClassBuilder<SphereCollider>& c);

 private:
  float radius_ = 0.5f;
};

class CapsuleCollider final : public Collider {
 public:
  float radius() const { return radius_; }
  void set_radius(float radius);
  // End to end, caps included; a height below twice the radius makes a sphere.
  float height() const { return height_; }
  void set_height(float height);
  // The axis it lies along: 0 x, 1 y, 2 z.
  int direction() const { return direction_; }
  void set_direction(int axis);
  ColliderShape shape() const override;
  static void describe(ClassBuilder<CapsuleCollider>& c);

 private:
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

// Arbitrary triangles. On a moving (non-kinematic) body only the convex hull can
// collide, so such a body uses the hull whatever `convex` says.
class MeshCollider final : public Collider {
 public:
  const std::vector<Vec3>& vertices() const { return vertices_; }
  std::vector<Vec3> vertex_list() const { return vertices_; }
  void set_vertices(std::vector<Vec3> vertices);
  const std::vector<int>& triangles() const { return triangles_; }
  std::vector<int> triangle_list() const { return triangles_; }
  void set_triangles(std::vector<int> triangles);
  void set_mesh(std::vector<Vec3> vertices, std::vector<int> triangles);
  bool convex() const { return convex_; }
  void set_convex(bool convex);
  ColliderShape shape() const override;
  static void describe(ClassBuilder<MeshCollider>& c);

 private:
  std::vector<Vec3> vertices_;
  std::vector<int> triangles_;
  bool convex_ = false;
};

// Terrain: a square grid of heights. The grid starts at the object's position and
// extends along +x and +z; heights are 0..1 of size.y. Sample (i, j) is heights[j *
// resolution + i], at x = i / (resolution - 1) * size.x, z = j / (resolution - 1) * size.z.
class HeightFieldCollider final : public Collider {
 public:
  int resolution() const { return resolution_; }
  void set_resolution(int samples_per_side);
  Vec3 size() const { return size_; }
  void set_size(Vec3 size);
  const std::vector<float>& heights() const { return heights_; }
  std::vector<float> height_list() const { return heights_; }
  void set_heights(std::vector<float> heights);
  // World height of the surface below (or above) a world point; the object's own
  // height when the point is outside the grid. Ignores rotation of the object.
  float sample_height(Vec3 world_point) const;
  ColliderShape shape() const override;
  static void describe(ClassBuilder<HeightFieldCollider>& c);

 private:
  // Heights with exactly resolution^2 finite entries in 0..1 (padding or cutting what
  // was given, logged once per change).
  const std::vector<float>& checked_heights() const;

  int resolution_ = 2;
  Vec3 size_{10, 1, 10};
  std::vector<float> heights_;
  mutable std::vector<float> checked_;
  mutable bool checked_valid_ = false;
};

}  // namespace engine
