// Where a scene object is: local pose relative to its parent, the world pose derived
// from it, and the parent/child hierarchy.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/mat4.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

enum class Space { Self, World };

class Transform final : public Component {
 public:
  // ---- local pose ----------------------------------------------------------
  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  Vec3 local_euler_angles() const { return local_rotation_.euler_angles(); }
  void set_local_position(Vec3 p);
  void set_local_rotation(Quat r);
  void set_local_scale(Vec3 s);
  void set_local_euler_angles(Vec3 e) { set_local_rotation(Quat::euler(e)); }
  void set_local_pose(Vec3 p, Quat r);
  // Puts back a local pose read from this transform before, bit for bit (the rotation is
  // not normalised again): a system that shows an object elsewhere for a while leaves it
  // exactly as it found it.
  void restore_local_pose(Vec3 p, Quat r);

  // ---- world pose ----------------------------------------------------------
  Vec3 position() const;
  Quat rotation() const;
  Vec3 euler_angles() const { return rotation().euler_angles(); }
  Vec3 lossy_scale() const;
  void set_position(Vec3 p);
  void set_rotation(Quat r);
  void set_euler_angles(Vec3 e) { set_rotation(Quat::euler(e)); }
  void set_pose(Vec3 p, Quat r);

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }

  // Direction: rotation only. Vector: rotation and scale. Point: full transform.
  Vec3 transform_direction(Vec3 d) const { return rotation() * d; }
  Vec3 transform_vector(Vec3 v) const { return local_to_world().transform_direction(v); }
  Vec3 transform_point(Vec3 p) const { return local_to_world().transform_point(p); }
  Vec3 inverse_transform_direction(Vec3 d) const { return rotation().inverse() * d; }
  Vec3 inverse_transform_point(Vec3 p) const { return world_to_local().transform_point(p); }
  Vec3 inverse_transform_vector(Vec3 v) const { return world_to_local().transform_direction(v); }

  void translate(Vec3 delta, Space space = Space::Self);
  void rotate(Vec3 euler_degrees, Space space = Space::Self);
  void rotate(Vec3 axis, float degrees, Space space = Space::Self);
  void look_at(Vec3 target, Vec3 up = Vec3::up());

  const Mat4& local_to_world() const;
  // Kept until the world pose changes: a parent's inverse serves every child that code
  // or a system places in world space (a tank's parts, a crowd's agents) that frame.
  const Mat4& world_to_local() const;

  // ---- hierarchy -------------------------------------------------------------
  Transform* parent() const { return parent_; }
  // Keeps the world pose unless `keep_world` is false.
  void set_parent(Transform* parent, bool keep_world = true);
  const std::vector<Transform*>& children() const { return children_; }
  std::size_t child_count() const { return children_.size(); }
  Transform* child(std::size_t i) const { return i < children_.size() ? children_[i] : nullptr; }
  // A path of child names ("GameUI/ConsoleOut"); inactive children are included.
  Transform* find(std::string_view path) const;
  int sibling_index() const;
  void set_sibling_index(int index);
  bool is_child_of(const Transform& ancestor) const;
  Transform& root();

  // Bumped whenever the world pose of this transform may have changed; the physics
  // and render systems compare it with what they last saw.
  std::uint64_t pose_version() const { return pose_version_; }

 private:
  friend class GameObject;
  friend class Scene;
  void pose_changed();
  void detach_from_parent();

  Vec3 local_position_;
  Quat local_rotation_;
  Vec3 local_scale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  mutable Mat4 world_;
  mutable Quat world_rotation_;
  mutable Mat4 world_inverse_;
  mutable bool world_dirty_ = true;
  mutable bool inverse_dirty_ = true;
  std::uint64_t pose_version_ = 1;
};

}  // namespace engine
