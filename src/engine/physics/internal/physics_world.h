// The simulation behind PhysicsSystem: Bullet's world, the links between components
// and Bullet objects, the two-way pose synchronisation, trigger tracking and ray
// casts. Internal to the physics module (it includes Bullet).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/constant_force.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"
#include "engine/physics/internal/bullet.h"
#include "engine/physics/internal/shape_builder.h"
#include "engine/physics/internal/terrain_contact.h"

namespace engine {
class Scene;
}

namespace engine::physics_internal {

struct BodyLink;

// What a Bullet collision object's user index says its user pointer is.
enum ObjectTag : int { kTagBody = 1, kTagCollider = 2 };

struct ColliderLink {
  Collider* component = nullptr;
  Transform* transform = nullptr;  // its object's
  std::uint64_t serial = 0;
  BodyLink* body = nullptr;  // the body it is part of (solid or trigger), or null: static
  std::unique_ptr<BuiltShape> built;
  // Static geometry and trigger volumes have a collision object of their own; solid
  // colliders of a body are children of the body's shape.
  std::unique_ptr<btCollisionObject> object;
  int child_index = -1;
  btTransform relative = btTransform::getIdentity();  // its object relative to the body's object
  Vec3 scale{1, 1, 1};       // the object scale the shape was built for
  std::uint64_t pose_version = 0;
  int layer = 0;
  bool trigger = false;
  bool dirty = true;         // attachment and shape must be worked out again
  bool logged_bad_pose = false;
  std::size_t index = 0;     // in PhysicsWorld::colliders_
};

// A body's pose relative to its parent, as its transform holds it.
struct LocalPose {
  Vec3 position;
  Quat rotation;
  const Transform* parent = nullptr;

  static LocalPose of(const Transform& t) { return {t.local_position(), t.local_rotation(), t.parent()}; }
  // Exactly the same: any move made by code counts, however small.
  bool same_as(const LocalPose& o) const {
    return parent == o.parent && position.x == o.position.x && position.y == o.position.y &&
           position.z == o.position.z && rotation.x == o.rotation.x && rotation.y == o.rotation.y &&
           rotation.z == o.rotation.z && rotation.w == o.rotation.w;
  }
};

// Where a body is drawn between physics steps (drawn_poses.cpp): between its poses at
// the ends of the last two steps, relative to its parent, so that a parent moved by
// frame code (a navigation agent) carries the drawn pose along.
struct DrawnPose {
  LocalPose before, after;  // at the ends of the last two steps
  LocalPose left;           // what the physics system last saw or put on the transform
  bool showing = false;     // the transform holds the drawn pose, not the simulated one
  bool restart = true;      // start again from where the transform stands, at the next step
};

struct BodyLink {
  Rigidbody* component = nullptr;
  Transform* transform = nullptr;  // its object's
  std::uint64_t serial = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;  // when several solid colliders
  btTransform offset = btTransform::getIdentity();          // object frame -> centre-of-mass frame
  btTransform offset_inverse = btTransform::getIdentity();
  btTransform last_good = btTransform::getIdentity();       // the object's last sound pose
  std::vector<ColliderLink*> solids, triggers;
  std::uint64_t pose_version = 0;
  int layer = 0;
  bool in_world = false;
  bool dirty = true;          // the shape must be rebuilt
  bool has_solids = false;
  bool detect = true;          // detect_collisions as last applied
  btVector3 unit_inertia{1, 1, 1};  // inertia per kilogram
  bool active_before = false;  // awake when the step began
  bool logged_bad_pose = false;
  DrawnPose drawn;
  std::size_t index = 0;      // in PhysicsWorld::bodies_
};

// One trigger contact going on: two sides (a collider with its own collision object,
// or a body's solid shape) and the colliders that stand for them in events.
struct Overlap {
  std::uint64_t side_a = 0, side_b = 0;  // serials, side_a < side_b
  Handle<Collider> collider_a, collider_b;
  bool operator<(const Overlap& o) const { return side_a != o.side_a ? side_a < o.side_a : side_b < o.side_b; }
  bool same_pair(const Overlap& o) const { return side_a == o.side_a && side_b == o.side_b; }
};

class PhysicsWorld {
 public:
  explicit PhysicsWorld(PhysicsSystem& owner);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // ---- components joining and leaving ------------------------------------------------
  void add_body(Rigidbody& rb);
  void remove_body(Rigidbody& rb);
  void add_collider(Collider& c);
  void remove_collider(Collider& c);
  void collider_changed(Collider& c);  // geometry, trigger flag or material
  void add_constant_force(ConstantForce& f);
  void remove_constant_force(ConstantForce& f);
  // Links components of a scene that became live before this system existed.
  void adopt(Scene& scene);

  // ---- body properties ----------------------------------------------------------------
  void body_properties_changed(Rigidbody& rb);  // drag, gravity, constraints, detection
  void body_mass_changed(Rigidbody& rb);
  // The body switched between kinematic and dynamic (the component holds the new state).
  void kinematic_changed(Rigidbody& rb);

  // ---- settings ----------------------------------------------------------------------
  Vec3 gravity() const { return to_vec(world_->getGravity()); }
  void set_gravity(Vec3 g);
  void set_layers_collide(int a, int b, bool collide);
  // Row i holds the layers that layer i collides with.
  void set_collision_masks(const std::array<std::uint32_t, 32>& masks);
  bool layers_collide(int a, int b) const {
    return a < 0 || b < 0 || a > 31 || b > 31 || (collide_masks_[size_t(a)] >> unsigned(b) & 1u) != 0;
  }
  void reset_settings();

  // ---- running -------------------------------------------------------------------------
  void step(double dt);
  // Structure changes and transforms moved by code (bodies, triggers, static geometry).
  void sync();
  // The same for bodies and their colliders only (queries: static geometry moved by code
  // is picked up by the next step).
  void sync_bodies();
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                    QueryTriggers triggers);
  PhysicsSystem::Stats stats() const;
  void clear_overlaps() { overlaps_.clear(); }

  // ---- drawing between steps (drawn_poses.cpp) -----------------------------------------
  // After the frame's steps: each moving body's transform takes its drawn pose, `fraction`
  // of the way from its pose at the end of the step before last to its pose at the end of
  // the last step. Bodies that code moved since the last step stay where code put them.
  void show_drawn_poses(float fraction);
  // After drawing: transforms hold their simulated poses again, except those that code
  // moved meanwhile (a teleport: drawn there, and the history starts afresh from there).
  void restore_simulated_poses();

  // Used by the broad-phase filter and queries.
  bool needs_pair(const btCollisionObject* a, const btCollisionObject* b) const;
  static BodyLink* body_of(const btCollisionObject* o) {
    return o->getUserIndex() == kTagBody ? static_cast<BodyLink*>(o->getUserPointer()) : nullptr;
  }
  static ColliderLink* collider_of(const btCollisionObject* o) {
    return o->getUserIndex() == kTagCollider ? static_cast<ColliderLink*>(o->getUserPointer()) : nullptr;
  }
  // The collider standing for a hit on `o` (child `child` of a body's compound).
  static Collider* collider_at(const btCollisionObject* o, int child);

 private:
  // structure
  void resolve();
  void list_standalone_colliders();
  void rebuild_collider(ColliderLink& link);
  void rebuild_body(BodyLink& link);
  void detach_collider(ColliderLink& link);
  void add_collider_object(ColliderLink& link);
  void add_body_to_world(BodyLink& link);
  void remove_body_from_world(BodyLink& link);
  void refilter(BodyLink& link);
  void refilter_all();
  void apply_body_properties(BodyLink& link);
  void mark_subtree_dirty(GameObject& root);
  BodyLink* find_owner(const Collider& c) const;

  // poses
  void sync_body(BodyLink& link);
  void sync_collider_object(ColliderLink& link);
  void move_triggers(BodyLink& link, const btTransform* body_object_pose = nullptr);
  void record_versions(BodyLink& link);
  void write_back(BodyLink& link);
  void apply_forces(BodyLink& link);
  void apply_constant_forces();
  btTransform object_pose(const Transform& t) const;

  // drawing between steps
  void restart_drawn_poses();  // at the start of a step
  void record_drawn_poses();   // at the end of a step, before its trigger events
  void put_back(BodyLink& link);
  static bool parts_seen(const BodyLink& link);

  // triggers
  void track_triggers();
  void deliver(const Overlap& overlap, int kind);
  void forget_overlaps(std::uint64_t side, const Collider* collider);

  PhysicsSystem& owner_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<TerrainContacts> terrain_contacts_;
  std::unique_ptr<btBroadphaseInterface> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  btEmptyShape empty_shape_;

  std::vector<std::unique_ptr<BodyLink>> bodies_;
  std::vector<std::unique_ptr<ColliderLink>> colliders_;
  // Static geometry and trigger volumes under no body: they move only when code moves
  // them, which each step looks for. Listed anew whenever the structure changes.
  std::vector<ColliderLink*> standalone_;
  std::vector<ConstantForce*> constant_forces_;
  std::vector<std::pair<ConstantForce*, Rigidbody*>> pushes_;  // constant forces with their bodies
  bool pushes_dirty_ = true;
  std::vector<Overlap> overlaps_;
  std::vector<Overlap> scratch_overlaps_;
  std::vector<std::pair<Overlap, int>> scratch_events_;
  std::array<std::uint32_t, 32> collide_masks_{};
  std::uint64_t next_serial_ = 1;
  bool structure_dirty_ = false;
  bool aabbs_stale_ = false;
};

}  // namespace engine::physics_internal
