/*
 * Keeps the component on the physics world's list of constant forces while it is enabled, and lets
 * only finite vectors into its fields. Enabling finds the physics system and registers there;
 * disabling or destruction takes the component off the list again. The setters only store values
 * and do not notify the world.
 */
#include "engine/physics/constant_force.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"
#include "engine/physics/physics_system.h"

namespace engine {

ConstantForce::~ConstantForce() {
  if (system_) system_->world().remove_constant_force(*this);
}

void ConstantForce::on_enable() {
  system_ = engine().system<PhysicsSystem>();
  if (system_) system_->world().add_constant_force(*this);
}

void ConstantForce::on_disable() {
  if (system_) system_->world().remove_constant_force(*this);
  // Null again, so that the destructor does not unregister a second time and PhysicsWorld::adopt()
  // can take the component up.
  system_ = nullptr;
}

bool ConstantForce::accept(const char* field, Vec3 value) const {
  if (value.is_finite()) return true;
  log_error("ConstantForce on " + name() + ": " + field + " " + to_string(value) + " is not finite; kept the old value");
  return false;
}

void ConstantForce::set_force(Vec3 force) {
  if (accept("force", force)) force_ = force;
}
void ConstantForce::set_relative_force(Vec3 force) {
  if (accept("relative_force", force)) relative_force_ = force;
}
void ConstantForce::set_torque(Vec3 torque) {
  if (accept("torque", torque)) torque_ = torque;
}
void ConstantForce::set_relative_torque(Vec3 torque) {
  if (accept("relative_torque", torque)) relative_torque_ = torque;
}

void ConstantForce::describe(ClassBuilder<ConstantForce>& c) {
  c.property("force", &ConstantForce::force, &ConstantForce::set_force)
      .property("relative_force", &ConstantForce::relative_force, &ConstantForce::set_relative_force)
      .property("torque", &ConstantForce::torque, &ConstantForce::set_torque)
      .property("relative_torque", &ConstantForce::relative_torque, &ConstantForce::set_relative_torque);
}

}  // namespace engine
