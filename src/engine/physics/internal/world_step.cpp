// One physics step: transforms moved by code reach the bodies, queued and constant
// forces are applied, Bullet steps, moving bodies write their poses back and the poses
// they are drawn between are recorded.
#include <cmath>
#include <optional>

#include "engine/core/clock.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"

namespace engine::physics_internal {

namespace {

bool nonzero(Vec3 v) { return v.x != 0 || v.y != 0 || v.z != 0; }

// Poses beyond this, or speeds beyond kMaxSpeed, mean the simulation blew up.
constexpr float kMaxCoordinate = 1e7f;
constexpr float kMaxSpeed = 1e6f;

bool sound(const btRigidBody& body) {
  const btTransform& w = body.getWorldTransform();
  return finite(w) && w.getOrigin().length2() < kMaxCoordinate * kMaxCoordinate && finite(body.getLinearVelocity()) &&
         finite(body.getAngularVelocity()) && body.getLinearVelocity().length2() < kMaxSpeed * kMaxSpeed;
}

}  // namespace

void PhysicsWorld::sync() {
  resolve();
  for (auto& b : bodies_) sync_body(*b);
  // A scene may hold hundreds of pieces of static geometry (walls built of segments) and
  // code seldom moves one: a glance at each finds the few that changed.
  for (ColliderLink* c : standalone_)
    if (c->transform->pose_version() != c->pose_version || c->component->game_object().layer() != c->layer)
      sync_collider_object(*c);
  resolve();
}

void PhysicsWorld::sync_bodies() {
  resolve();
  for (auto& b : bodies_) sync_body(*b);
  resolve();
}

void PhysicsWorld::record_versions(BodyLink& link) {
  link.pose_version = link.transform->pose_version();
  for (ColliderLink* c : link.solids) c->pose_version = c->transform->pose_version();
  for (ColliderLink* c : link.triggers) c->pose_version = c->transform->pose_version();
}

// Volumes carried by a body follow it. Their bounds are refreshed by the next step, or
// by the next query (they stay awake, so Bullet's pass over active objects takes them).
void PhysicsWorld::move_triggers(BodyLink& link, const btTransform* body_object_pose) {
  for (ColliderLink* c : link.triggers) {
    if (!c->object) continue;
    const btTransform pose = body_object_pose && c->transform == link.transform ? *body_object_pose : object_pose(*c->transform);
    c->object->setWorldTransform(pose * c->built->local);
    c->pose_version = c->transform->pose_version();
  }
  if (!link.triggers.empty()) aabbs_stale_ = true;
}

void PhysicsWorld::sync_body(BodyLink& link) {
  Rigidbody& rb = *link.component;
  Transform& t = *link.transform;
  // Moved while it shows its drawn pose: the move is taken from its simulated one.
  if (link.drawn.showing && !parts_seen(link)) put_back(link);
  if (const int layer = t.game_object().layer(); layer != link.layer) {
    link.layer = layer;
    refilter(link);
  }
  const bool moved = t.pose_version() != link.pose_version;
  bool parts_moved = false, triggers_moved = false;
  // A collider moved by code may also have been moved to another parent (and body).
  // A collider on the body's own object cannot change bodies that way: adding or removing
  // a body there marks it for rebuilding anyway, so the search up the tree is spared.
  auto check_owner = [&](ColliderLink* c) {
    if (c->transform->pose_version() == c->pose_version) return false;
    if (c->transform != link.transform && find_owner(*c->component) != &link) {
      c->dirty = true;
      structure_dirty_ = true;
    }
    return true;
  };
  for (ColliderLink* c : link.solids) parts_moved |= check_owner(c);
  for (ColliderLink* c : link.triggers) triggers_moved |= check_owner(c);
  if (!moved && !parts_moved && !triggers_moved) return;

  const Vec3 p = t.position();
  const Quat r = t.rotation();
  if (!p.is_finite() || !r.is_finite()) {
    if (!link.logged_bad_pose)
      log_error("Rigidbody on " + rb.name() + ": its transform was set to a position or rotation that is not a finite "
                "number; the body is put back at its last good pose");
    link.logged_bad_pose = true;
    t.set_pose(to_vec(link.last_good.getOrigin()), to_quat(link.last_good.getRotation()));
    record_versions(link);
    move_triggers(link);
    return;
  }
  const btTransform obj = to_bt(p, r);
  if (moved || parts_moved) {
    // A collider moved on its body, or an object's scale changed: the shape changes.
    // (Small differences are rounding in the transforms, not moves.)
    // Only colliders on other objects than the body's need the inverse (most bodies
    // have their one collider on their own object).
    std::optional<btTransform> inverse;
    for (ColliderLink* c : link.solids) {
      const Transform& ct = *c->transform;
      if ((ct.lossy_scale() - c->scale).sqr_length() > 1e-10f) {
        c->dirty = true;
        structure_dirty_ = true;
        continue;
      }
      if (&ct == &t) continue;
      if (!inverse) inverse = obj.inverse();
      const btTransform now = *inverse * object_pose(ct);
      const bool shifted = (now.getOrigin() - c->relative.getOrigin()).length2() > 1e-8f ||
                           std::fabs(now.getRotation().dot(c->relative.getRotation())) < 1.0f - 1e-6f;
      if (shifted) {
        link.dirty = true;
        structure_dirty_ = true;
      }
    }
  }
  if (moved && !link.dirty) {
    btRigidBody& body = *link.body;
    const btTransform w = obj * link.offset;
    if (rb.is_kinematic()) {
      body.setWorldTransform(w);  // Bullet derives the kinematic velocity from the move
    } else {
      body.setCenterOfMassTransform(w);
      body.activate(true);
    }
    aabbs_stale_ = true;
    link.last_good = obj;
  }
  record_versions(link);
  move_triggers(link, &obj);
}

void PhysicsWorld::sync_collider_object(ColliderLink& link) {
  Collider& c = *link.component;
  if (const int layer = c.game_object().layer(); layer != link.layer) {
    link.layer = layer;
    world_->removeCollisionObject(link.object.get());
    world_->addCollisionObject(link.object.get(), btBroadphaseProxy::StaticFilter,
                               btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
  }
  Transform& t = c.transform();
  if (t.pose_version() == link.pose_version) return;
  link.pose_version = t.pose_version();
  if (find_owner(c)) {  // put under a body since: it becomes part of it
    link.dirty = true;
    structure_dirty_ = true;
    return;
  }
  const Vec3 p = t.position();
  const Quat r = t.rotation();
  if (!p.is_finite() || !r.is_finite()) {
    if (!link.logged_bad_pose)
      log_error(c.class_name() + " on " + c.name() +
                ": its transform was set to a position or rotation that is not a finite number; it stays where it was");
    link.logged_bad_pose = true;
    const btTransform kept = link.object->getWorldTransform() * link.built->local.inverse();
    t.set_pose(to_vec(kept.getOrigin()), to_quat(kept.getRotation()));
    link.pose_version = t.pose_version();
    return;
  }
  if ((t.lossy_scale() - link.scale).sqr_length() > 1e-10f) {
    link.dirty = true;
    structure_dirty_ = true;
    return;
  }
  link.object->setWorldTransform(to_bt(p, r) * link.built->local);
  world_->updateSingleAabb(link.object.get());
}

void PhysicsWorld::apply_constant_forces() {
  if (pushes_dirty_) {
    pushes_.clear();
    for (ConstantForce* f : constant_forces_)
      if (Rigidbody* rb = f->game_object().get_component<Rigidbody>()) pushes_.emplace_back(f, rb);
    pushes_dirty_ = false;
  }
  for (auto& [f, rb] : pushes_) {
    if (!rb->link_ || rb->is_kinematic()) continue;
    const Quat rotation = to_quat((rb->link_->body->getWorldTransform() * rb->link_->offset_inverse).getRotation());
    Rigidbody::Pending& p = rb->pending_;
    const Vec3 force = f->force() + rotation * f->relative_force();
    const Vec3 torque = f->torque() + rotation * f->relative_torque();
    if (nonzero(force) || nonzero(torque)) {
      p.force += force;
      p.torque += torque;
      p.any = true;
    }
  }
}

void PhysicsWorld::apply_forces(BodyLink& link) {
  Rigidbody& rb = *link.component;
  Rigidbody::Pending& p = rb.pending_;
  if (!p.any) return;
  if (rb.is_kinematic() || !link.in_world) {
    p = {};
    return;
  }
  btRigidBody& body = *link.body;
  const float mass = rb.mass();
  const btVector3 linear = body.getLinearFactor(), angular = body.getAngularFactor();
  const Vec3 force = p.force + p.acceleration * mass;
  if (nonzero(force)) body.applyCentralForce(to_bt(force));
  if (nonzero(p.torque)) body.applyTorque(to_bt(p.torque));
  for (const auto& pf : p.point_forces) {
    const btVector3 at = to_bt(pf.point) - body.getCenterOfMassPosition();
    switch (pf.mode) {
      case ForceMode::Force: body.applyForce(to_bt(pf.force), at); break;
      case ForceMode::Acceleration: body.applyForce(to_bt(pf.force * mass), at); break;
      case ForceMode::Impulse: body.applyImpulse(to_bt(pf.force), at); break;
      case ForceMode::VelocityChange: body.applyImpulse(to_bt(pf.force * mass), at); break;
    }
  }
  if (nonzero(p.impulse)) body.applyCentralImpulse(to_bt(p.impulse));
  if (nonzero(p.angular_impulse)) body.applyTorqueImpulse(to_bt(p.angular_impulse));
  if (nonzero(p.velocity_change)) body.setLinearVelocity(body.getLinearVelocity() + to_bt(p.velocity_change) * linear);
  const Vec3 spin = p.angular_velocity_change + p.angular_acceleration * float(Clock::kPhysicsStep);
  if (nonzero(spin)) body.setAngularVelocity(body.getAngularVelocity() + to_bt(spin) * angular);
  body.activate(true);
  p.force = p.torque = p.impulse = p.angular_impulse = Vec3();
  p.velocity_change = p.angular_velocity_change = p.acceleration = p.angular_acceleration = Vec3();
  p.point_forces.clear();
  p.any = false;
}

void PhysicsWorld::write_back(BodyLink& link) {
  Rigidbody& rb = *link.component;
  btRigidBody& body = *link.body;
  btTransform obj;
  if (sound(body)) {
    obj = body.getWorldTransform() * link.offset_inverse;
  } else {
    if (!link.logged_bad_pose)
      log_error("Rigidbody on " + rb.name() + ": the simulation gave it a pose or speed that is not a finite number; "
                "the body is put back at its last good pose");
    link.logged_bad_pose = true;
    obj = link.last_good;
    body.setCenterOfMassTransform(obj * link.offset);
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    body.clearForces();
  }
  link.transform->set_pose(to_vec(obj.getOrigin()), to_quat(obj.getRotation()));
  link.last_good = obj;
  record_versions(link);
  move_triggers(link, &obj);
}

void PhysicsWorld::step(double dt) {
  restart_drawn_poses();
  sync();
  apply_constant_forces();
  for (auto& b : bodies_) {
    apply_forces(*b);
    b->active_before = b->in_world && b->body->isActive();
  }
  world_->stepSimulation(btScalar(dt), 0, btScalar(dt));
  for (auto& b : bodies_) {
    if (!b->in_world || b->component->is_kinematic()) continue;
    if (b->active_before || b->body->isActive()) write_back(*b);
  }
  record_drawn_poses();
  aabbs_stale_ = true;
  track_triggers();
}

}  // namespace engine::physics_internal
