/*
 * Keeps each object's local pose as the source of truth and derives world matrices from it on
 * demand. Setters, including those that take world values, end up writing local values and calling
 * pose_changed, which marks the whole subtree; the next read then rebuilds what it needs, parents
 * first. The same code keeps the hierarchy: a transform with a parent is in that parent's child
 * list, while one without is in its scene's root order, and set_parent moves it between the two.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"

namespace engine {

void Transform::pose_changed() {
  // Mark this subtree: world poses must be recomputed and systems re-synchronised.
  world_dirty_ = true;
  // The inverse has its own flag because local_to_world clears the other one without computing an
  // inverse.
  inverse_dirty_ = true;
  ++pose_version_;
  for (Transform* c : children_) c->pose_changed();
}

void Transform::set_local_position(Vec3 p) {
  local_position_ = p;
  pose_changed();
}

void Transform::set_local_rotation(Quat r) {
  local_rotation_ = r.normalized();
  pose_changed();
}

void Transform::set_local_scale(Vec3 s) {
  local_scale_ = s;
  pose_changed();
}

void Transform::set_local_pose(Vec3 p, Quat r) {
  local_position_ = p;
  local_rotation_ = r.normalized();
  pose_changed();
}

// Unlike set_local_pose, this stores the rotation exactly as given, without normalizing, so saved
// values come back unchanged.
void Transform::restore_local_pose(Vec3 p, Quat r) {
  local_position_ = p;
  local_rotation_ = r;
  pose_changed();
}

const Mat4& Transform::local_to_world() const {
  if (world_dirty_) {
    const Mat4 local = Mat4::trs(local_position_, local_rotation_, local_scale_);
    if (parent_) {
      world_ = parent_->local_to_world() * local;
      // The rotation is carried as a quaternion beside the matrix, so scale in the chain does not
      // get into it. Normalizing keeps rounding errors from growing down a deep hierarchy.
      world_rotation_ = (parent_->rotation() * local_rotation_).normalized();
    } else {
      world_ = local;
      world_rotation_ = local_rotation_;
    }
    world_dirty_ = false;
  }
  return world_;
}

const Mat4& Transform::world_to_local() const {
  const Mat4& world = local_to_world();
  if (inverse_dirty_) {
    world_inverse_ = world.inverse();
    inverse_dirty_ = false;
  }
  return world_inverse_;
}

Vec3 Transform::position() const {
  const Mat4& m = local_to_world();
  return {m.m[12], m.m[13], m.m[14]};
}

Quat Transform::rotation() const {
  // Called for its side effect: it brings world_rotation_ up to date.
  local_to_world();
  return world_rotation_;
}

// Multiplies the scales axis by axis and ignores the rotations between levels, so it is exact just
// where those leave the axes aligned. Scales (2,1,1) and (3,1,1) give (6,1,1).
Vec3 Transform::lossy_scale() const {
  Vec3 s = local_scale_;
  for (const Transform* p = parent_; p; p = p->parent_) s = Vec3::scale(s, p->local_scale_);
  return s;
}

void Transform::set_position(Vec3 p) {
  local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
  pose_changed();
}

void Transform::set_rotation(Quat r) {
  // World rotation is parent times local, so the parent's inverse goes on the left to get the
  // local part.
  local_rotation_ = (parent_ ? parent_->rotation().inverse() * r : r).normalized();
  pose_changed();
}

void Transform::set_pose(Vec3 p, Quat r) {
  local_position_ = parent_ ? parent_->inverse_transform_point(p) : p;
  local_rotation_ = (parent_ ? parent_->rotation().inverse() * r : r).normalized();
  pose_changed();
}

void Transform::translate(Vec3 delta, Space space) {
  if (space == Space::Self) delta = transform_direction(delta);
  set_position(position() + delta);
}

void Transform::rotate(Vec3 euler_degrees, Space space) {
  const Quat q = Quat::euler(euler_degrees);
  // Multiplying on the right turns about the object's own axes; on the left, as below, about the
  // world's.
  if (space == Space::Self) set_local_rotation(local_rotation_ * q);
  else set_rotation(q * rotation());
}

void Transform::rotate(Vec3 axis, float degrees, Space space) {
  const Quat q = Quat::angle_axis(degrees, axis);
  if (space == Space::Self) set_local_rotation(local_rotation_ * q);
  else set_rotation(q * rotation());
}

void Transform::look_at(Vec3 target, Vec3 up) {
  const Vec3 dir = target - position();
  // A target within about a millionth of a unit gives no usable direction, so the rotation is left
  // as it is.
  if (dir.sqr_length() < 1e-12f) return;
  set_rotation(Quat::look_rotation(dir, up));
}

// Changes just the links. The caller must see to the root order and mark the pose, as set_parent
// does.
void Transform::detach_from_parent() {
  if (!parent_) return;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
}

void Transform::set_parent(Transform* parent, bool keep_world) {
  if (parent == parent_) return;
  // Refuse cycles: a transform cannot go below itself.
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;
  // The world pose has to be read before the links change, as it is derived from the old parents.
  const Vec3 wp = position();
  const Quat wr = rotation();
  const Vec3 ws = lossy_scale();
  Scene* scene = game_object().scene();
  if (!parent_ && scene) scene->root_order_.erase(std::remove(scene->root_order_.begin(), scene->root_order_.end(), this), scene->root_order_.end());
  detach_from_parent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  else if (scene) scene->root_order_.push_back(this);
  if (keep_world) {
    local_position_ = parent_ ? parent_->inverse_transform_point(wp) : wp;
    local_rotation_ = (parent_ ? parent_->rotation().inverse() * wr : wr).normalized();
    const Vec3 ps = parent_ ? parent_->lossy_scale() : Vec3::one();
    // Inverts lossy_scale axis by axis: a world scale of 6 under a parent scale of 2 becomes 3.
    // Where the parent's scale is 0 there is nothing to divide by, and the world value is kept as
    // the local one.
    local_scale_ = {ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z};
  }
  pose_changed();
  game_object().propagate_activation();
}

// Empty parts are skipped, so "a//b" equals "a/b" and an empty path gives this transform. Among
// children of the same name the first is taken with no going back: if it lacks the next part, the
// result is null even when a later namesake has it.
Transform* Transform::find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty()) continue;
    const Transform* next = nullptr;
    for (Transform* c : current->children_)
      if (c->game_object().name() == part) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Transform*>(current);
}

int Transform::sibling_index() const {
  if (parent_) {
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return int(it - parent_->children_.begin());
  }
  if (Scene* scene = game_object().scene()) {
    auto& roots = scene->root_order_;
    auto it = std::find(roots.begin(), roots.end(), this);
    return int(it - roots.begin());
  }
  return 0;
}

void Transform::set_sibling_index(int index) {
  std::vector<Transform*>* list = parent_ ? &parent_->children_ : nullptr;
  if (!list) {
    Scene* scene = game_object().scene();
    if (!scene) return;
    list = &scene->root_order_;
  }
  auto it = std::find(list->begin(), list->end(), this);
  if (it == list->end()) return;
  list->erase(it);
  // Clamped after the removal, so the index is the final position. Moving A to 2 in A, B, C, D
  // gives B, C, A, D, and an index of 9 puts it last.
  index = std::clamp(index, 0, int(list->size()));
  list->insert(list->begin() + index, this);
}

// Counts a transform as a child of itself, since the walk begins at this one.
bool Transform::is_child_of(const Transform& ancestor) const {
  for (const Transform* p = this; p; p = p->parent_)
    if (p == &ancestor) return true;
  return false;
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

}  // namespace engine
