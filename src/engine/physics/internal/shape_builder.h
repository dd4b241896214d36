// Turns a collider's geometry into a Bullet shape at the scale of its object. Internal
// to the physics module.
#pragma once

#include <memory>
#include <vector>

#include "engine/physics/collider.h"
#include "engine/physics/internal/bullet.h"

namespace engine::physics_internal {

struct BuiltShape {
  std::unique_ptr<btCollisionShape> shape;  // null when the collider cannot collide
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::vector<btScalar> mesh_vertices;
  std::vector<int> mesh_indices;
  std::vector<float> heights;  // height-field samples in metres (Bullet reads them in place)
  btTransform local = btTransform::getIdentity();  // the shape's frame in its object's frame
  float volume = 0;            // shares a body's mass among its colliders
};

// `on_moving_body`: the collider belongs to a non-kinematic body, which can only carry
// convex shapes; a triangle mesh then collides as its hull and a height field not at all.
std::unique_ptr<BuiltShape> build_shape(const Collider& collider, Vec3 scale, bool on_moving_body);

}  // namespace engine::physics_internal
