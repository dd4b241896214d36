// A rigid body: makes its object move under forces, gravity and contacts. The colliders
// on the object and on its children form the body's shape. The body's pose is written
// back to the object's transform after each physics step (from then until the frame is
// drawn the transform holds the pose it is drawn at, between its last two steps: see
// PhysicsSystem); moving the transform by code teleports the body (a kinematic body
// follows its transform instead).
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"
#include "engine/physics/physics_types.h"

namespace engine {

class PhysicsSystem;
namespace physics_internal {
class PhysicsWorld;
struct BodyLink;
}  // namespace physics_internal

class Rigidbody final : public Component {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  // ---- configuration (scene and template fields) -------------------------------------
  float mass() const { return mass_; }
  void set_mass(float kilograms);
  // Linear drag: each step the velocity is divided by (1 + drag * step).
  float drag() const { return drag_; }
  void set_drag(float drag);
  float angular_drag() const { return angular_drag_; }
  void set_angular_drag(float drag);
  bool use_gravity() const { return use_gravity_; }
  void set_use_gravity(bool use);
  // A kinematic body ignores forces and contacts and follows its transform. Switching
  // either way stops the body (velocity and spin zero).
  bool is_kinematic() const { return is_kinematic_; }
  void set_is_kinematic(bool kinematic);
  // RigidbodyConstraint bits: freeze position x/y/z = 2/4/8, rotation x/y/z = 16/32/64.
  int constraints() const { return constraints_; }
  void set_constraints(int mask);
  // Spin limit in radians per second.
  float max_angular_velocity() const { return max_angular_velocity_; }
  void set_max_angular_velocity(float radians_per_second);
  CollisionDetection collision_detection() const { return collision_detection_; }
  void set_collision_detection(CollisionDetection mode);
  // Off: the body touches nothing and enters no trigger volume (ray casts still see it).
  bool detect_collisions() const { return detect_collisions_; }
  void set_detect_collisions(bool detect);

  // ---- state -----------------------------------------------------------------------
  Vec3 velocity() const;
  void set_velocity(Vec3 velocity);
  // Radians per second about each world axis.
  Vec3 angular_velocity() const;
  void set_angular_velocity(Vec3 radians_per_second);
  // The pose of the body's object as the simulation sees it (in frame hooks its transform
  // holds the drawn pose, a part of a step behind).
  Vec3 position() const;
  Quat rotation() const;
  Vec3 world_center_of_mass() const;
  // A sleeping body does not move until a force, a contact or wake_up wakes it.
  void sleep();
  void wake_up();
  bool is_sleeping() const;

  // ---- forces (applied in the next physics step) -----------------------------------
  void add_force(Vec3 force, ForceMode mode = ForceMode::Force);
  void add_relative_force(Vec3 force, ForceMode mode = ForceMode::Force);
  void add_torque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void add_relative_torque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void add_force_at_position(Vec3 force, Vec3 world_point, ForceMode mode = ForceMode::Force);
  // A blast at `centre`: the force falls linearly from `force` at the centre to zero at
  // `radius` (no effect beyond; a radius of 0 reaches everywhere at full force). It
  // pushes along the line from the centre to the body's nearest point and acts at that
  // point, so an off-centre blast also spins the body. `upwards_modifier` lowers the
  // centre by that much for the direction only, which throws bodies upwards.
  void add_explosion_force(float force, Vec3 centre, float radius, float upwards_modifier = 0,
                           ForceMode mode = ForceMode::Force);

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<Rigidbody>& c);

 private:
  friend class physics_internal::PhysicsWorld;

  // Forces wait here until the next step, so a body created this frame gets them too.
  struct PointForce {
    Vec3 force, point;
    ForceMode mode;
  };
  struct Pending {
    Vec3 force, torque;                      // continuous, newtons / newton-metres
    Vec3 impulse, angular_impulse;           // at once
    Vec3 velocity_change, angular_velocity_change;
    Vec3 acceleration, angular_acceleration;
    std::vector<PointForce> point_forces;
    bool any = false;
  };

  // False (and one error line per problem kind) when a value is not finite.
  bool accept(unsigned problem, const char* operation, Vec3 value) const;
  bool accept(unsigned problem, const char* operation, float value) const;
  void report(const char* what, const std::string& problem) const;

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angular_drag_ = 0.05f;
  bool use_gravity_ = true;
  bool is_kinematic_ = false;
  int constraints_ = kFreezeNone;
  float max_angular_velocity_ = 7.0f;
  CollisionDetection collision_detection_ = CollisionDetection::Discrete;
  bool detect_collisions_ = true;

  // Until the body joins the world, its state lives here.
  Vec3 velocity_, angular_velocity_;
  bool sleep_requested_ = false;
  Pending pending_;
  mutable unsigned logged_ = 0;  // problems already reported (one line each)

  PhysicsSystem* system_ = nullptr;
  physics_internal::BodyLink* link_ = nullptr;
};

}  // namespace engine
