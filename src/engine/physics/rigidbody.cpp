/*
 * Keeps a body's settings and motion state and ties them to a Bullet body in the physics world.
 * Setters repair or refuse bad input, store the result and tell the world if a system is held.
 * While link_ is set, velocity, spin and sleep are read from the Bullet body; without it they come
 * from the component's own fields. Force calls do not touch the body: they add to pending_, which
 * waits for the next physics step.
 */
#include "engine/physics/rigidbody.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/internal/physics_world.h"
#include "engine/physics/physics_system.h"

namespace engine {

using physics_internal::to_bt;
using physics_internal::to_quat;
using physics_internal::to_vec;

namespace {

// One error line per body and kind of bad input, so a behaviour that sends a broken
// value every step does not flood the log.
enum Problem : unsigned {
  // Each kind is one bit of logged_. Calls that share a bit share the single log line: after a bad
  // add_force, a bad add_relative_force is ignored silently.
  kBadForce = 1u << 0,
  kBadTorque = 1u << 1,
  kBadVelocity = 1u << 2,
  kBadSpin = 1u << 3,
  kBadExplosion = 1u << 4,
  kBadMode = 1u << 5,
  kBadPoint = 1u << 6,
};

// An enum class can hold any int cast to it. Forces at a point are queued with their mode and pass
// through no switch that would catch a bad one, so the range is tested before queuing.
bool valid_mode(ForceMode mode) { return int(mode) >= 0 && int(mode) <= 3; }

}  // namespace

// on_disable clears system_, so this acts only on a body destroyed while still registered, which
// the world must drop before the object is gone.
Rigidbody::~Rigidbody() {
  if (system_ && link_) system_->world().remove_body(*this);
}

// Without a physics system the body stays unlinked: setters and forces still work, but only on the
// component's own fields.
void Rigidbody::on_enable() {
  system_ = engine().system<PhysicsSystem>();
  if (system_) system_->world().add_body(*this);
}

void Rigidbody::on_disable() {
  if (system_) system_->world().remove_body(*this);
  system_ = nullptr;
}

void Rigidbody::report(const char* what, const std::string& problem) const {
  log_error("Rigidbody on " + name() + ": " + what + " " + problem);
}

// The bit is set after the test, so the first bad value of a kind is logged and later ones are
// dropped in silence. logged_ is mutable because this check is const.
bool Rigidbody::accept(unsigned problem, const char* operation, Vec3 value) const {
  if (value.is_finite()) return true;
  if (!(logged_ & problem)) report(operation, "got " + to_string(value) + ", which is not finite; ignored");
  logged_ |= problem;
  return false;
}

bool Rigidbody::accept(unsigned problem, const char* operation, float value) const {
  if (std::isfinite(value)) return true;
  if (!(logged_ & problem)) report(operation, "got " + format_float(value) + ", which is not finite; ignored");
  logged_ |= problem;
  return false;
}

// ---- configuration ----------------------------------------------------------------------

void Rigidbody::set_mass(float kilograms) {
  // A finite mass that is too small is raised to 0.001, while NaN or infinity keeps the current
  // mass: -5 becomes 0.001, NaN leaves 1 at 1. The lower bound matters because Bullet takes a mass
  // of zero to mean a static body.
  if (!std::isfinite(kilograms) || kilograms < 1e-3f) {
    const float m = std::isfinite(kilograms) ? 1e-3f : mass_;
    report("mass", format_float(kilograms) + " must be a positive number; using " + format_float(m));
    kilograms = m;
  }
  mass_ = kilograms;
  if (system_) system_->world().body_mass_changed(*this);
}

void Rigidbody::set_drag(float drag) {
  // Negative drag becomes 0; NaN and infinity keep the old value, as there is no sensible nearest
  // one.
  if (!std::isfinite(drag) || drag < 0) {
    const float d = std::isfinite(drag) ? 0.0f : drag_;
    report("drag", format_float(drag) + " must be 0 or more; using " + format_float(d));
    drag = d;
  }
  drag_ = drag;
  if (system_) system_->world().body_properties_changed(*this);
}

void Rigidbody::set_angular_drag(float drag) {
  if (!std::isfinite(drag) || drag < 0) {
    const float d = std::isfinite(drag) ? 0.0f : angular_drag_;
    report("angular_drag", format_float(drag) + " must be 0 or more; using " + format_float(d));
    drag = d;
  }
  angular_drag_ = drag;
  if (system_) system_->world().body_properties_changed(*this);
}

void Rigidbody::set_use_gravity(bool use) {
  use_gravity_ = use;
  if (system_) system_->world().body_properties_changed(*this);
}

void Rigidbody::set_is_kinematic(bool kinematic) {
  // Setting the current value again must return early, or it would stop a moving body and drop its
  // queued forces.
  if (kinematic == is_kinematic_) return;
  is_kinematic_ = kinematic;
  velocity_ = angular_velocity_ = Vec3();
  // Forces queued before the switch are dropped, so they cannot push the body after it. This
  // resets pending_.any as well.
  pending_ = {};
  if (system_) system_->world().kinematic_changed(*this);
}

void Rigidbody::set_constraints(int mask) {
  // kFreezeAll is 126, the sum of the six valid bits. A mask of 3 is cut to 2, since bit 1 freezes
  // nothing, and -1 becomes 126, everything frozen.
  if (mask & ~kFreezeAll) {
    report("constraints", std::to_string(mask) + " has bits other than 2, 4, 8, 16, 32, 64; using " +
                              std::to_string(mask & kFreezeAll));
    mask &= kFreezeAll;
  }
  constraints_ = mask;
  if (system_) system_->world().body_properties_changed(*this);
}

void Rigidbody::set_max_angular_velocity(float radians_per_second) {
  // Unlike the drags, positive infinity is accepted here. NaN keeps the old limit and negative
  // values become 0.
  if (std::isnan(radians_per_second) || radians_per_second < 0) {
    const float v = std::isnan(radians_per_second) ? max_angular_velocity_ : 0.0f;
    report("max_angular_velocity", format_float(radians_per_second) + " must be 0 or more; using " + format_float(v));
    radians_per_second = v;
  }
  max_angular_velocity_ = radians_per_second;
}

void Rigidbody::set_collision_detection(CollisionDetection mode) {
  if (mode != CollisionDetection::Discrete && mode != CollisionDetection::Continuous) {
    report("collision_detection", std::to_string(int(mode)) + " must be 0 (discrete) or 1 (continuous); using 0");
    mode = CollisionDetection::Discrete;
  }
  collision_detection_ = mode;
  if (system_) system_->world().body_properties_changed(*this);
}

void Rigidbody::set_detect_collisions(bool detect) {
  detect_collisions_ = detect;
  if (system_) system_->world().body_properties_changed(*this);
}

// ---- state -------------------------------------------------------------------------------

Vec3 Rigidbody::velocity() const { return link_ ? to_vec(link_->body->getLinearVelocity()) : velocity_; }

void Rigidbody::set_velocity(Vec3 velocity) {
  if (!accept(kBadVelocity, "velocity", velocity)) return;
  // With no Bullet body yet, the value waits in the field, where velocity() also reads it.
  if (!link_) {
    velocity_ = velocity;
    return;
  }
  link_->body->setLinearVelocity(to_bt(velocity));
  // Bullet does not move a sleeping body, so without waking it the new velocity would have no
  // visible effect.
  if (!is_kinematic_) link_->body->activate(true);
}

Vec3 Rigidbody::angular_velocity() const {
  return link_ ? to_vec(link_->body->getAngularVelocity()) : angular_velocity_;
}

void Rigidbody::set_angular_velocity(Vec3 radians_per_second) {
  if (!accept(kBadSpin, "angular_velocity", radians_per_second)) return;
  if (!link_) {
    angular_velocity_ = radians_per_second;
    return;
  }
  link_->body->setAngularVelocity(to_bt(radians_per_second));
  if (!is_kinematic_) link_->body->activate(true);
}

// Until the next step has seen a move made by code, the transform is the truth.
Vec3 Rigidbody::position() const {
  // Differing versions mean code has moved the object since the link last noted its pose, so the
  // transform wins. Equal versions mean the body holds the simulated pose, which the transform may
  // not while it shows a drawn one.
  if (!link_ || transform().pose_version() != link_->pose_version) return transform().position();
  // The Bullet body's frame sits at its centre of mass; offset_inverse leads from there back to
  // the object's own frame. If that offset is 1 up and nothing is rotated, a body at height 5
  // gives an object at height 4.
  return to_vec((link_->body->getWorldTransform() * link_->offset_inverse).getOrigin());
}

Quat Rigidbody::rotation() const {
  if (!link_ || transform().pose_version() != link_->pose_version) return transform().rotation();
  return to_quat((link_->body->getWorldTransform() * link_->offset_inverse).getRotation());
}

// An unlinked body has no computed centre of mass, so the object's origin stands in for it.
Vec3 Rigidbody::world_center_of_mass() const {
  return link_ ? to_vec(link_->body->getCenterOfMassPosition()) : transform().position();
}

void Rigidbody::sleep() {
  if (is_kinematic_) return;
  if (!link_) {
    sleep_requested_ = true;
    velocity_ = angular_velocity_ = Vec3();
    return;
  }
  // The speeds are cleared first, so a body woken later does not carry on with its old motion.
  link_->body->setLinearVelocity(btVector3(0, 0, 0));
  link_->body->setAngularVelocity(btVector3(0, 0, 0));
  // The forced variant sets the state unconditionally, where setActivationState would leave a body
  // alone that is marked never to deactivate.
  link_->body->forceActivationState(ISLAND_SLEEPING);
  if (!link_->in_world) sleep_requested_ = true;  // a body not built yet sleeps once it is
}

void Rigidbody::wake_up() {
  // Also cancels a sleep asked for before the body was built, which would otherwise take effect
  // once it joins the world.
  sleep_requested_ = false;
  if (link_ && !is_kinematic_) link_->body->activate(true);
}

bool Rigidbody::is_sleeping() const {
  if (is_kinematic_) return false;
  return link_ ? link_->body->getActivationState() == ISLAND_SLEEPING : sleep_requested_;
}

// ---- forces ------------------------------------------------------------------------------

void Rigidbody::add_force(Vec3 force, ForceMode mode) {
  if (!accept(kBadForce, "add_force", force)) return;
  switch (mode) {
    // Each mode has its own sum because mass and step length come in only when the step applies
    // them. Two calls of 10 in Force mode before a step count as 20.
    case ForceMode::Force: pending_.force += force; break;
    case ForceMode::Impulse: pending_.impulse += force; break;
    case ForceMode::Acceleration: pending_.acceleration += force; break;
    case ForceMode::VelocityChange: pending_.velocity_change += force; break;
    // Returns before pending_.any is set, so a refused call leaves nothing queued.
    default:
      if (!(logged_ & kBadMode)) report("add_force", "got force mode " + std::to_string(int(mode)) + ", which is not 0 to 3; ignored");
      logged_ |= kBadMode;
      return;
  }
  pending_.any = true;
}

void Rigidbody::add_relative_force(Vec3 force, ForceMode mode) {
  // Tested here although add_force tests again, so that the log line names the operation the
  // caller used.
  if (!accept(kBadForce, "add_relative_force", force)) return;
  // The vector is turned into world axes with the rotation at the time of the call; turning the
  // body before the step does not turn a force already queued.
  add_force(rotation() * force, mode);
}

void Rigidbody::add_torque(Vec3 torque, ForceMode mode) {
  if (!accept(kBadTorque, "add_torque", torque)) return;
  switch (mode) {
    case ForceMode::Force: pending_.torque += torque; break;
    case ForceMode::Impulse: pending_.angular_impulse += torque; break;
    case ForceMode::Acceleration: pending_.angular_acceleration += torque; break;
    case ForceMode::VelocityChange: pending_.angular_velocity_change += torque; break;
    default:
      if (!(logged_ & kBadMode)) report("add_torque", "got force mode " + std::to_string(int(mode)) + ", which is not 0 to 3; ignored");
      logged_ |= kBadMode;
      return;
  }
  pending_.any = true;
}

void Rigidbody::add_relative_torque(Vec3 torque, ForceMode mode) {
  if (!accept(kBadTorque, "add_relative_torque", torque)) return;
  // As with relative forces, the rotation at the time of the call counts.
  add_torque(rotation() * torque, mode);
}

void Rigidbody::add_force_at_position(Vec3 force, Vec3 world_point, ForceMode mode) {
  if (!accept(kBadForce, "add_force_at_position", force) || !accept(kBadPoint, "add_force_at_position", world_point))
    return;
  if (!valid_mode(mode)) {
    if (!(logged_ & kBadMode))
      report("add_force_at_position", "got force mode " + std::to_string(int(mode)) + ", which is not 0 to 3; ignored");
    logged_ |= kBadMode;
    return;
  }
  // Kept as separate entries rather than a sum, since the spin each one causes depends on its own
  // point. The point is in world space and does not follow the body if it moves before the step.
  pending_.point_forces.push_back({force, world_point, mode});
  pending_.any = true;
}

void Rigidbody::add_explosion_force(float force, Vec3 centre, float radius, float upwards_modifier, ForceMode mode) {
  // All four arguments share one problem bit, so a body logs only its first bad explosion value,
  // whichever argument it was in. Nothing is queued unless all four are finite.
  if (!accept(kBadExplosion, "add_explosion_force", force) || !accept(kBadExplosion, "add_explosion_force", centre) ||
      !accept(kBadExplosion, "add_explosion_force", radius) ||
      !accept(kBadExplosion, "add_explosion_force", upwards_modifier))
    return;
  // The body's nearest point to the blast: on its solid colliders, else its centre of mass.
  Vec3 nearest = world_center_of_mass();
  // Holds a squared distance, which is enough for comparing and saves the roots. Starting at
  // infinity lets the first collider at a finite distance replace the centre of mass.
  float best = kInfiniteDistance;
  for (Collider* c : game_object().get_components_in_children<Collider>()) {
    // A child's collider may belong to another rigidbody further down the hierarchy; the last test
    // leaves those out, so the blast acts only on this body's own shape.
    if (c->is_trigger() || !c->is_active_and_enabled() || c->attached_rigidbody() != this) continue;
    const Vec3 p = c->closest_point(centre);
    const float d = (p - centre).sqr_length();
    if (d < best) {
      best = d;
      nearest = p;
    }
  }
  Vec3 offset = nearest - centre;
  const float distance = offset.length();
  if (radius > 0 && distance > radius) return;
  // With force 100, radius 10 and the nearest point 4 away, the falloff is 0.6 and the push 60. A
  // radius of zero or less skips both the range test and the falloff.
  const float falloff = radius > 0 ? 1.0f - distance / radius : 1.0f;
  // Added after the distance was measured, so it tilts the push without weakening it: an offset of
  // (3, 0, 0) with a modifier of 3 points 45 degrees upwards but still counts as 3 away.
  offset.y += upwards_modifier;
  Vec3 direction = offset.normalized();
  // A unit vector has squared length 1, so less than 0.5 means there was no usable direction, as
  // when the blast centre is itself the nearest point. The line to the centre of mass is tried
  // next, then straight up, so the blast still pushes somewhere.
  if (direction.sqr_length() < 0.5f) direction = (world_center_of_mass() - centre).normalized();
  if (direction.sqr_length() < 0.5f) direction = Vec3::up();
  // The mode is checked in this call, so an invalid one is refused there and logged under that
  // name.
  add_force_at_position(direction * (force * falloff), nearest, mode);
}

void Rigidbody::describe(ClassBuilder<Rigidbody>& c) {
  // Properties are registered with their setters, so values set through them get the same checks
  // as calls from code. The names given to choices follow the numbers of CollisionDetection, 0
  // then 1, and must keep that order.
  c.property("mass", &Rigidbody::mass, &Rigidbody::set_mass)
      .property("drag", &Rigidbody::drag, &Rigidbody::set_drag)
      .property("angular_drag", &Rigidbody::angular_drag, &Rigidbody::set_angular_drag)
      .property("use_gravity", &Rigidbody::use_gravity, &Rigidbody::set_use_gravity)
      .property("is_kinematic", &Rigidbody::is_kinematic, &Rigidbody::set_is_kinematic)
      .property("constraints", &Rigidbody::constraints, &Rigidbody::set_constraints)
      .property("max_angular_velocity", &Rigidbody::max_angular_velocity, &Rigidbody::set_max_angular_velocity)
      .property("collision_detection", &Rigidbody::collision_detection, &Rigidbody::set_collision_detection)
      .choices({"discrete", "continuous"})
      .property("detect_collisions", &Rigidbody::detect_collisions, &Rigidbody::set_detect_collisions)
      .op("add_force", &Rigidbody::add_force)
      .op("add_relative_force", &Rigidbody::add_relative_force)
      .op("add_torque", &Rigidbody::add_torque)
      .op("add_explosion_force", &Rigidbody::add_explosion_force)
      .op("set_velocity", &Rigidbody::set_velocity)
      .op("velocity", &Rigidbody::velocity)
      .op("sleep", &Rigidbody::sleep)
      .op("wake_up", &Rigidbody::wake_up)
      .op("is_sleeping", &Rigidbody::is_sleeping);
}

}  // namespace engine
