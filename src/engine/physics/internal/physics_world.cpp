// Structure of the simulation: components joining and leaving, colliders finding the
// body they belong to, bodies rebuilding their shape, settings and pair filtering.
#include "engine/physics/internal/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/physics/physics_settings.h"

namespace engine::physics_internal {

namespace {

// Our drag divides the velocity by (1 + drag * step) each step; Bullet multiplies it by
// (1 - damping)^step. This damping gives the same per-step factor at the fixed step.
float bullet_damping(float drag) {
  if (!(drag > 0)) return 0;
  const double step = Clock::kPhysicsStep;
  // With drag 1 and a step of 0.02 s, the velocity should be divided by 1.02. The damping is 1 -
  // 1.02^-50, about 0.628, and Bullet's (1 - 0.628)^0.02 is again about 0.980, or 1 / 1.02.
  return float(1.0 - std::pow(1.0 + double(drag) * step, -1.0 / step));
}

// Replaces Bullet's default product: friction 0.6 against 0 gives 0.3 here, where the product
// would give 0.
btScalar average_friction(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getFriction() + b->getFriction()) * 0.5f;
}
btScalar average_restitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// Holds each moving body to its spin limit and frozen axes just before Bullet turns
// velocities into new poses, so that contacts cannot break them either.
void limit_motion(btRigidBody& body) {
  BodyLink* link = PhysicsWorld::body_of(&body);
  if (!link) return;
  const Rigidbody& rb = *link->component;
  const int frozen = rb.constraints();
  btVector3 w = body.getAngularVelocity();
  if (frozen & kFreezeRotationX) w.setX(0);
  if (frozen & kFreezeRotationY) w.setY(0);
  if (frozen & kFreezeRotationZ) w.setZ(0);
  const float limit = rb.max_angular_velocity();
  const float len2 = w.length2();
  // Scaling the whole vector keeps the spin axis. With a limit of 7 and w = (0, 14, 0), len2 is
  // 196 against 49, so the factor is 7 / 14 and the result (0, 7, 0).
  if (len2 > limit * limit && len2 > 0) w *= limit / std::sqrt(len2);
  body.setAngularVelocity(w);
  if (frozen & kFreezePosition) {
    btVector3 v = body.getLinearVelocity();
    if (frozen & kFreezePositionX) v.setX(0);
    if (frozen & kFreezePositionY) v.setY(0);
    if (frozen & kFreezePositionZ) v.setZ(0);
    body.setLinearVelocity(v);
  }
}

class SimulationWorld final : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  // Bullet calls this after the contact solver has written its velocities. Sleeping and kinematic
  // bodies are skipped, as Bullet does not move them from their velocities here.
  void integrateTransforms(btScalar step) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isActive() && !body->isStaticOrKinematicObject()) limit_motion(*body);
    }
    btDiscreteDynamicsWorld::integrateTransforms(step);
  }
};

// Hands the broadphase's decisions to PhysicsWorld::needs_pair(). With a callback set, the pair
// cache no longer compares groups and masks itself, and it asks when a pair is about to be
// created, so a changed answer needs the objects taken out and added again.
class PairFilter final : public btOverlapFilterCallback {
 public:
  explicit PairFilter(const PhysicsWorld& world) : world_(world) {}
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return world_.needs_pair(static_cast<const btCollisionObject*>(a->m_clientObject),
                             static_cast<const btCollisionObject*>(b->m_clientObject));
  }

 private:
  const PhysicsWorld& world_;
};

// Removes a link in constant time by moving the last one into its place, so order is not kept:
// removing B from [A, B, C, D] leaves [A, D, C] with D's index set to 1. The link is destroyed
// here, so raw pointers to it must be dropped first.
template <class Link>
void swap_remove(std::vector<std::unique_ptr<Link>>& list, Link* link) {
  const size_t i = link->index;
  if (i >= list.size() || list[i].get() != link) return;
  if (i + 1 != list.size()) {
    std::swap(list[i], list.back());
    list[i]->index = i;
  }
  list.pop_back();
}

constexpr int kContactPoolSize = 512;

}  // namespace

PhysicsWorld::PhysicsWorld(PhysicsSystem& owner) : owner_(owner) {
  // Bullet's default pools hold 4096 contact manifolds and 4096 pair algorithms (about 4 MB,
  // every page written when the pool is made); our worlds meet a few hundred pairs at most, and
  // beyond the pool Bullet allocates on the heap.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = kContactPoolSize;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = kContactPoolSize;
  config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  terrain_contacts_ = std::make_unique<TerrainContacts>(*dispatcher_);
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<SimulationWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  filter_ = std::make_unique<PairFilter>(*this);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  // Static geometry moves only when code moves it; we refresh those bounds ourselves.
  world_->setForceUpdateAllAabbs(false);
  world_->getSolverInfo().m_numIterations = 6;  // as many as the game was tuned with
  gCalculateCombinedFrictionCallback = &average_friction;
  gCalculateCombinedRestitutionCallback = &average_restitution;
  reset_settings();
}

PhysicsWorld::~PhysicsWorld() {
  // Bullet's objects leave its world before they are freed, and the components, which may outlive
  // this object, lose their pointers into it.
  for (auto& b : bodies_) {
    remove_body_from_world(*b);
    b->component->link_ = nullptr;
    b->component->system_ = nullptr;
  }
  for (auto& c : colliders_) {
    if (c->object) world_->removeCollisionObject(c->object.get());
    c->component->link_ = nullptr;
    c->component->system_ = nullptr;
  }
  for (ConstantForce* f : constant_forces_) f->system_ = nullptr;
  standalone_.clear();
  bodies_.clear();
  colliders_.clear();
}

// ---- components -----------------------------------------------------------------------

void PhysicsWorld::add_body(Rigidbody& rb) {
  // Makes only the link and an empty-shaped Bullet body. Shape, pose, mass properties and entry
  // into Bullet's world wait for rebuild_body(), and a second call for a linked body does nothing.
  if (rb.link_) return;
  auto link = std::make_unique<BodyLink>();
  link->component = &rb;
  link->transform = &rb.transform();
  link->serial = next_serial_++;
  link->index = bodies_.size();
  btRigidBody::btRigidBodyConstructionInfo info(rb.mass(), nullptr, &empty_shape_, btVector3(1, 1, 1));
  link->body = std::make_unique<btRigidBody>(info);
  link->body->setUserPointer(link.get());
  link->body->setUserIndex(kTagBody);
  link->body->setLinearVelocity(to_bt(rb.velocity_));
  link->body->setAngularVelocity(to_bt(rb.angular_velocity_));
  link->layer = rb.game_object().layer();
  link->drawn.left = LocalPose::of(rb.transform());
  rb.link_ = link.get();
  bodies_.push_back(std::move(link));
  mark_subtree_dirty(rb.game_object());
  pushes_dirty_ = true;
  structure_dirty_ = true;
}

void PhysicsWorld::remove_body(Rigidbody& rb) {
  BodyLink* link = rb.link_;
  if (!link) return;
  remove_body_from_world(*link);
  forget_overlaps(link->serial, nullptr);
  // Solids have no Bullet object of their own, only a place in this body's shape, so dropping the
  // link is enough. Triggers do have one, which must leave the world before it is freed. Both are
  // marked dirty so that resolve() finds them a new owner or makes them static.
  for (ColliderLink* c : link->solids) {
    c->body = nullptr;
    c->dirty = true;
  }
  for (ColliderLink* c : link->triggers) {
    if (c->object) world_->removeCollisionObject(c->object.get());
    c->object.reset();
    forget_overlaps(c->serial, nullptr);
    c->body = nullptr;
    c->dirty = true;
  }
  rb.link_ = nullptr;
  swap_remove(bodies_, link);
  pushes_dirty_ = true;
  structure_dirty_ = true;
}

void PhysicsWorld::add_collider(Collider& c) {
  if (c.link_) return;
  auto link = std::make_unique<ColliderLink>();
  link->component = &c;
  link->transform = &c.transform();
  link->serial = next_serial_++;
  link->index = colliders_.size();
  c.link_ = link.get();
  colliders_.push_back(std::move(link));
  structure_dirty_ = true;
}

void PhysicsWorld::remove_collider(Collider& c) {
  ColliderLink* link = c.link_;
  if (!link) return;
  // The link must be detached while it still exists: the Bullet object and the owner's lists point
  // at it, and swap_remove() frees it.
  detach_collider(*link);
  forget_overlaps(link->serial, &c);
  c.link_ = nullptr;
  swap_remove(colliders_, link);
  structure_dirty_ = true;
}

void PhysicsWorld::collider_changed(Collider& c) {
  if (!c.link_) return;
  c.link_->dirty = true;
  structure_dirty_ = true;
}

void PhysicsWorld::add_constant_force(ConstantForce& f) {
  if (std::find(constant_forces_.begin(), constant_forces_.end(), &f) == constant_forces_.end())
    constant_forces_.push_back(&f);
  pushes_dirty_ = true;
}

void PhysicsWorld::remove_constant_force(ConstantForce& f) {
  std::erase(constant_forces_, &f);
  pushes_dirty_ = true;
}

void PhysicsWorld::adopt(Scene& scene) {
  scene.for_each_object(
      [&](GameObject& o) {
        for (const auto& c : o.components()) {
          if (!c->is_active_and_enabled()) continue;
          if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && !rb->link_) {
            rb->system_ = &owner_;
            add_body(*rb);
          } else if (auto* col = dynamic_cast<Collider*>(c.get()); col && !col->link_) {
            col->system_ = &owner_;
            add_collider(*col);
          } else if (auto* f = dynamic_cast<ConstantForce*>(c.get()); f && !f->system_) {
            f->system_ = &owner_;
            add_constant_force(*f);
          } else if (auto* s = dynamic_cast<PhysicsSettings*>(c.get()); s && !s->system_) {
            s->system_ = &owner_;
            s->apply();
          }
        }
      },
      false);
}

// A collider's owner depends on the objects above it, so a body that appears can change the owner
// of the linked colliders below it. Marking them dirty sends them through find_owner() again at
// the next resolve().
void PhysicsWorld::mark_subtree_dirty(GameObject& root) {
  for (Collider* c : root.get_components_in_children<Collider>(true))
    if (c->link_) c->link_->dirty = true;
  structure_dirty_ = true;
}

// Walks from the collider's own object towards the root and takes the nearest body that has
// joined. A Rigidbody without a link is passed over and the search goes on above it; null means
// static geometry.
BodyLink* PhysicsWorld::find_owner(const Collider& c) const {
  for (const Transform* t = &c.transform(); t; t = t->parent())
    if (Rigidbody* rb = t->game_object().get_component<Rigidbody>(); rb && rb->link_) return rb->link_;
  return nullptr;
}

// ---- structure ------------------------------------------------------------------------

void PhysicsWorld::resolve() {
  // Colliders come before bodies because rebuild_collider() fills the bodies' lists and marks them
  // dirty. The flag is cleared first so that work found on the way sets it again: a new solid has
  // its collider and body rebuilt in the first pass, and the second finds nothing dirty and lists
  // the standalone colliders.
  if (!structure_dirty_) return;
  structure_dirty_ = false;
  for (auto& c : colliders_)
    if (c->dirty) rebuild_collider(*c);
  for (auto& b : bodies_)
    if (b->dirty) rebuild_body(*b);
  if (structure_dirty_) return resolve();  // a rebuild found more to do (never loops: flags clear)
  list_standalone_colliders();
}

void PhysicsWorld::list_standalone_colliders() {
  standalone_.clear();
  for (auto& c : colliders_)
    if (c->object && !c->body) standalone_.push_back(c.get());
}

// Takes the collider out of whatever rebuild_collider() put it into: its own Bullet object if it
// has one, and its body's lists. Losing a solid keeps the whole body out of Bullet's world until
// rebuild_body() runs.
void PhysicsWorld::detach_collider(ColliderLink& link) {
  if (link.object) {
    world_->removeCollisionObject(link.object.get());
    link.object.reset();
  }
  if (BodyLink* body = link.body) {
    if (std::find(body->solids.begin(), body->solids.end(), &link) != body->solids.end()) {
      // The body's shape refers to this collider's: take it out until it is rebuilt.
      remove_body_from_world(*body);
      body->body->setCollisionShape(&empty_shape_);
      body->compound.reset();
      body->dirty = true;
      structure_dirty_ = true;
    }
    std::erase(body->solids, &link);
    std::erase(body->triggers, &link);
    link.body = nullptr;
  }
}

void PhysicsWorld::rebuild_collider(ColliderLink& link) {
  detach_collider(link);
  Collider& c = *link.component;
  const Transform& t = c.transform();
  BodyLink* owner = find_owner(c);
  const bool moving = owner && !owner->component->is_kinematic();
  link.scale = t.lossy_scale();
  link.built = build_shape(c, link.scale, moving);
  link.trigger = c.is_trigger();
  link.layer = c.game_object().layer();
  link.pose_version = t.pose_version();
  link.dirty = false;
  // Without a shape the collider gets neither owner nor Bullet object, and with its dirty flag
  // down it stays out until something marks it again.
  if (!link.built->shape) return;
  link.body = owner;
  // A solid of a body becomes part of that body's shape in rebuild_body() and gets no object of
  // its own. Static geometry and triggers go on to add_collider_object().
  if (owner && !link.trigger) {
    owner->solids.push_back(&link);
    owner->dirty = true;
    structure_dirty_ = true;
    return;
  }
  if (owner) owner->triggers.push_back(&link);
  add_collider_object(link);
}

void PhysicsWorld::add_collider_object(ColliderLink& link) {
  Collider& c = *link.component;
  auto object = std::make_unique<btCollisionObject>();
  object->setCollisionShape(link.built->shape.get());
  object->setUserPointer(&link);
  object->setUserIndex(kTagCollider);
  object->setFriction(c.friction());
  object->setRestitution(c.bounciness());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (link.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // A trigger volume carried by a body moves every step; it must stay awake so that
  // its contacts are looked at even while its body sleeps.
  if (link.body) flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object->setCollisionFlags(flags);
  // The pose holds no scale; that went into build_shape(). The local transform places the shape
  // within the object's frame.
  object->setWorldTransform(object_pose(c.transform()) * link.built->local);
  object->forceActivationState(link.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  const int group = link.body ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter;
  const int mask = link.body ? btBroadphaseProxy::AllFilter : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
  world_->addCollisionObject(object.get(), group, mask);
  link.object = std::move(object);
}

void PhysicsWorld::rebuild_body(BodyLink& link) {
  if (link.drawn.showing) put_back(link);  // built where the simulation has it
  // Bullet sorts a body by its flags and mass when it is added, so the body is changed while out
  // of the world and put back by add_body_to_world() below.
  remove_body_from_world(link);
  link.dirty = false;
  Rigidbody& rb = *link.component;
  btRigidBody& body = *link.body;
  const Transform& t = rb.transform();
  Vec3 p = t.position();
  Quat r = t.rotation();
  if (!p.is_finite() || !r.is_finite()) {
    p = Vec3::zero();
    r = Quat::identity();
  }
  const btTransform obj = to_bt(p, r);
  const btTransform obj_inverse = obj.inverse();
  std::vector<ColliderLink*>& solids = link.solids;
  link.has_solids = !solids.empty();
  link.compound.reset();
  btCollisionShape* shape = &empty_shape_;
  btTransform offset = btTransform::getIdentity();
  btVector3 unit_inertia(0.1f, 0.1f, 0.1f);  // a ball of 0.5 m when there is no collider
  for (ColliderLink* c : solids) {
    c->relative = obj_inverse * object_pose(c->component->transform());
    c->pose_version = c->component->transform().pose_version();
  }
  if (solids.size() == 1) {
    ColliderLink& c = *solids[0];
    // One solid needs no compound: its shape is used directly, and offset places it in the
    // object's frame. Inertia is taken for mass 1 and multiplied by the real mass later, so a mass
    // change needs no new shape.
    offset = c.relative * c.built->local;
    shape = c.built->shape.get();
    c.child_index = 0;
    shape->calculateLocalInertia(1.0f, unit_inertia);
  } else if (solids.size() > 1) {
    link.compound = std::make_unique<btCompoundShape>(true, int(solids.size()));
    std::vector<btScalar> masses;
    float total_volume = 0;
    for (ColliderLink* c : solids) total_volume += c->built->volume;
    for (size_t i = 0; i < solids.size(); ++i) {
      ColliderLink& c = *solids[i];
      link.compound->addChildShape(c.relative * c.built->local, c.built->shape.get());
      c.child_index = int(i);
      // Each child weighs by its share of the volume: 3 and 1 give 0.75 and 0.25. When the total
      // is zero they share equally.
      masses.push_back(total_volume > 0 ? c.built->volume / total_volume : 1.0f / float(solids.size()));
    }
    btTransform principal;
    // Bullet puts a body's origin at its centre of mass and keeps a diagonal inertia, so the
    // children are moved into the frame of the principal axes, which becomes the offset. The false
    // below leaves the bounds to one recalculation after the loop.
    link.compound->calculatePrincipalAxisTransform(masses.data(), principal, unit_inertia);
    const btTransform principal_inverse = principal.inverse();
    for (int i = 0; i < link.compound->getNumChildShapes(); ++i)
      link.compound->updateChildTransform(i, principal_inverse * link.compound->getChildTransform(i), false);
    link.compound->recalculateLocalAabb();
    offset = principal;
    shape = link.compound.get();
  }
  // Bullet reads a zero inertia as an axis that cannot be turned, so each axis gets a small floor.
  // The negated test catches NaN as well.
  for (int axis = 0; axis < 3; ++axis)
    if (!(unit_inertia[axis] > 1e-6f) || !std::isfinite(unit_inertia[axis])) unit_inertia[axis] = 1e-6f;
  link.unit_inertia = unit_inertia;
  link.offset = offset;
  link.offset_inverse = offset.inverse();
  body.setCollisionShape(shape);
  if (rb.is_kinematic()) {
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    body.forceActivationState(DISABLE_DEACTIVATION);
  } else {
    // Both flags are cleared because setMassProps() with zero mass, used for kinematic bodies,
    // also marks a body static.
    body.setCollisionFlags(body.getCollisionFlags() &
                           ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT));
    body.setMassProps(rb.mass(), unit_inertia * rb.mass());
    // Forced, because setActivationState() leaves a body in DISABLE_DEACTIVATION, where the
    // kinematic branch puts it.
    body.forceActivationState(ACTIVE_TAG);
    body.setDeactivationTime(0);
  }
  body.updateInertiaTensor();
  body.setCenterOfMassTransform(obj * offset);
  link.last_good = obj;
  link.layer = rb.game_object().layer();
  apply_body_properties(link);
  add_body_to_world(link);
  // The build has just woken the body, so a requested sleep is carried out last. For a kinematic
  // body the request is dropped.
  if (rb.sleep_requested_ && !rb.is_kinematic()) {
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.forceActivationState(ISLAND_SLEEPING);
  }
  rb.sleep_requested_ = false;
  record_versions(link);
  move_triggers(link);
}

void PhysicsWorld::add_body_to_world(BodyLink& link) {
  if (link.in_world) return;
  const bool dynamic = !link.component->is_kinematic();
  world_->addRigidBody(link.body.get(), dynamic ? btBroadphaseProxy::DefaultFilter : btBroadphaseProxy::StaticFilter,
                       dynamic ? btBroadphaseProxy::AllFilter
                               : btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  link.in_world = true;
}

void PhysicsWorld::remove_body_from_world(BodyLink& link) {
  if (!link.in_world) return;
  world_->removeRigidBody(link.body.get());
  link.in_world = false;
}

void PhysicsWorld::apply_body_properties(BodyLink& link) {
  const Rigidbody& rb = *link.component;
  btRigidBody& body = *link.body;
  body.setDamping(bullet_damping(rb.drag()), bullet_damping(rb.angular_drag()));
  if (rb.use_gravity()) {
    body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(world_->getGravity());
  } else {
    // addRigidBody() gives a body the world's gravity unless this flag forbids it, so zero gravity
    // alone would be lost at the next re-adding.
    body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
    body.setGravity(btVector3(0, 0, 0));
  }
  const int c = rb.constraints();
  const btVector3 linear(c & kFreezePositionX ? 0.f : 1.f, c & kFreezePositionY ? 0.f : 1.f, c & kFreezePositionZ ? 0.f : 1.f);
  const btVector3 angular(c & kFreezeRotationX ? 0.f : 1.f, c & kFreezeRotationY ? 0.f : 1.f, c & kFreezeRotationZ ? 0.f : 1.f);
  // The factors only scale what forces and impulses add later, so speed already present on a
  // frozen axis is removed as well: (3, 2, 1) with y frozen becomes (3, 0, 1).
  body.setLinearFactor(linear);
  body.setAngularFactor(angular);
  body.setLinearVelocity(body.getLinearVelocity() * linear);
  body.setAngularVelocity(body.getAngularVelocity() * angular);
  if (rb.collision_detection() == CollisionDetection::Continuous && link.has_solids) {
    btVector3 lo, hi;
    // Motion beyond the threshold within a step is swept with a sphere smaller than the body. A
    // smallest extent of 0.4 gives a threshold of 0.1 and a radius of 0.16; a threshold of 0
    // switches sweeping off.
    body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 extent = hi - lo;
    const float smallest = std::min({extent.x(), extent.y(), extent.z()});
    body.setCcdMotionThreshold(smallest * 0.25f);
    body.setCcdSweptSphereRadius(smallest * 0.4f);
  } else {
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
  }
  float friction = 0, bounciness = 0;
  for (ColliderLink* s : link.solids) {
    friction += s->component->friction();
    bounciness += s->component->bounciness();
  }
  // A body is one object to Bullet and has one friction, so its solids are averaged: 0.2 and 0.6
  // give 0.4. The minimum of 1 avoids dividing by zero when there are none.
  const float n = float(std::max<size_t>(link.solids.size(), 1));
  body.setFriction(link.solids.empty() ? 0.6f : friction / n);
  body.setRestitution(bounciness / n);
  body.setSleepingThresholds(0.1f, 0.1f);
  // No gyroscopic torque: spinning bodies keep their axis, as the game was tuned with.
  body.setFlags(body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY);
  if (link.detect != rb.detect_collisions()) {
    link.detect = rb.detect_collisions();
    refilter(link);
  }
}

void PhysicsWorld::body_properties_changed(Rigidbody& rb) {
  if (rb.link_) apply_body_properties(*rb.link_);
}

void PhysicsWorld::body_mass_changed(Rigidbody& rb) {
  BodyLink* link = rb.link_;
  if (!link || rb.is_kinematic()) return;
  link->body->setMassProps(rb.mass(), link->unit_inertia * rb.mass());
  link->body->updateInertiaTensor();
  apply_body_properties(*link);  // gravity is stored as a force
}

void PhysicsWorld::kinematic_changed(Rigidbody& rb) {
  BodyLink* link = rb.link_;
  if (!link) return;
  rb.pending_ = {};
  link->body->setLinearVelocity(btVector3(0, 0, 0));
  link->body->setAngularVelocity(btVector3(0, 0, 0));
  link->body->clearForces();
  // Meshes collide as hulls on moving bodies only: they change shape with the switch.
  for (ColliderLink* c : link->solids)
    if (c->component->shape().kind == ColliderShape::Kind::Mesh) c->dirty = true;
  // The body goes out of the world and back in with its new flags; its old contacts go.
  rebuild_body(*link);
  // The switch brackets a teleport (the respawn pattern): drawing starts again from
  // wherever the next step finds it.
  link->drawn.restart = true;
  // The meshes marked above still have their old shape; the next resolve() rebuilds them and,
  // through them, the body once more.
  structure_dirty_ = true;
}

void PhysicsWorld::refilter(BodyLink& link) {
  // Removing an object drops its cached pairs, and adding it again makes Bullet ask needs_pair()
  // afresh.
  if (link.in_world) {
    remove_body_from_world(link);
    add_body_to_world(link);
  }
  for (ColliderLink* t : link.triggers) {
    if (!t->object) continue;
    world_->removeCollisionObject(t->object.get());
    world_->addCollisionObject(t->object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  }
  // A sleeping body is woken so that it notices lost support, such as a floor whose layer no
  // longer collides.
  if (!link.component->is_kinematic()) link.body->activate(true);
}

void PhysicsWorld::refilter_all() {
  for (auto& b : bodies_) refilter(*b);
  for (auto& c : colliders_) {
    if (!c->object || c->body) continue;
    world_->removeCollisionObject(c->object.get());
    world_->addCollisionObject(c->object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  }
}

// ---- settings ---------------------------------------------------------------------------

void PhysicsWorld::set_gravity(Vec3 g) {
  if (!g.is_finite()) {
    log_error("Physics: gravity " + to_string(g) + " is not a finite vector; kept " + to_string(gravity()));
    return;
  }
  // Bullet passes this on only to active bodies in its world, so the loop sets sleeping ones too.
  // Non-kinematic bodies are woken, as one at rest would otherwise not respond to the new
  // direction.
  world_->setGravity(to_bt(g));
  for (auto& b : bodies_) {
    if (b->component->use_gravity()) b->body->setGravity(to_bt(g));
    if (!b->component->is_kinematic()) b->body->activate(true);
  }
}

void PhysicsWorld::set_layers_collide(int a, int b, bool collide) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    log_error("Physics: layers " + std::to_string(a) + " and " + std::to_string(b) + " must be 0 to 31");
    return;
  }
  const std::uint32_t bit_a = 1u << unsigned(a), bit_b = 1u << unsigned(b);
  const bool before = layers_collide(a, b);
  if (collide) {
    // Both rows are changed so that the order of the layers does not matter: layers 2 and 5 touch
    // bit 5 of row 2 and bit 2 of row 5.
    collide_masks_[size_t(a)] |= bit_b;
    collide_masks_[size_t(b)] |= bit_a;
  } else {
    collide_masks_[size_t(a)] &= ~bit_b;
    collide_masks_[size_t(b)] &= ~bit_a;
  }
  if (before != collide) refilter_all();
}

void PhysicsWorld::set_collision_masks(const std::array<std::uint32_t, 32>& masks) {
  if (masks == collide_masks_) return;
  collide_masks_ = masks;
  refilter_all();
}

void PhysicsWorld::reset_settings() {
  // Looked up before fill() overwrites the masks, since afterwards no difference could be found.
  const bool matrix_changed =
      std::any_of(collide_masks_.begin(), collide_masks_.end(), [](std::uint32_t m) { return m != 0xffffffffu; });
  collide_masks_.fill(0xffffffffu);
  set_gravity(Vec3(0, -9.81f, 0));
  if (matrix_changed) refilter_all();
}

// ---- pairs ------------------------------------------------------------------------------

bool PhysicsWorld::needs_pair(const btCollisionObject* a, const btCollisionObject* b) const {
  const BodyLink* body_a = body_of(a);
  const BodyLink* body_b = body_of(b);
  const ColliderLink* col_a = collider_of(a);
  const ColliderLink* col_b = collider_of(b);
  // A body object speaks for its own solids, a collider object for static geometry or a carried
  // trigger. The owner is the body behind either, so a body does not pair with its own triggers;
  // two static colliders both have a null owner and go on to the later tests.
  const BodyLink* owner_a = body_a ? body_a : (col_a ? col_a->body : nullptr);
  const BodyLink* owner_b = body_b ? body_b : (col_b ? col_b->body : nullptr);
  if (owner_a && owner_a == owner_b) return false;
  if ((owner_a && !owner_a->detect) || (owner_b && !owner_b->detect)) return false;
  if ((body_a && !body_a->has_solids) || (body_b && !body_b->has_solids)) return false;
  // The solids of a body count by the body's layer, not by the layers of their own objects.
  const int layer_a = body_a ? body_a->layer : (col_a ? col_a->layer : 0);
  const int layer_b = body_b ? body_b->layer : (col_b ? col_b->layer : 0);
  if (!layers_collide(layer_a, layer_b)) return false;
  const bool trigger = (col_a && col_a->trigger) || (col_b && col_b->trigger);
  // Trigger events need a body on one side; solid contacts need a moving body.
  if (trigger) return owner_a || owner_b;
  // A kinematic platform and a static floor make no pair; a falling crate can pair with either.
  const bool moving_a = body_a && !body_a->component->is_kinematic();
  const bool moving_b = body_b && !body_b->component->is_kinematic();
  return moving_a || moving_b;
}

Collider* PhysicsWorld::collider_at(const btCollisionObject* o, int child) {
  // A collider object answers for itself. In a compound, child is matched with the child_index
  // given by rebuild_body(); a single solid is used without a compound, so child is ignored.
  if (ColliderLink* c = collider_of(o)) return c->component;
  BodyLink* b = body_of(o);
  if (!b || b->solids.empty()) return nullptr;
  if (b->compound)
    for (ColliderLink* c : b->solids)
      if (c->child_index == child) return c->component;
  return b->solids.front()->component;
}

btTransform PhysicsWorld::object_pose(const Transform& t) const {
  const Vec3 p = t.position();
  const Quat r = t.rotation();
  if (!p.is_finite() || !r.is_finite()) return btTransform::getIdentity();
  return to_bt(p, r);
}

PhysicsSystem::Stats PhysicsWorld::stats() const {
  PhysicsSystem::Stats s;
  for (auto& b : bodies_) s.bodies += b->in_world ? 1 : 0;
  for (auto& c : colliders_) {
    // Solids of a body have no object and are not counted; the trigger count takes in static and
    // carried ones.
    if (!c->object) continue;
    if (c->trigger) ++s.triggers;
    else ++s.static_colliders;
  }
  s.overlaps = int(overlaps_.size());
  return s;
}

}  // namespace engine::physics_internal
