// A steady push on the rigid body of the same object, applied every physics step as a
// continuous force: `force` and `torque` in world axes, the `relative_` ones in the
// body's own axes (a tank pressed down onto the ground in its own frame).
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"

namespace engine {

class PhysicsSystem;
namespace physics_internal {
class PhysicsWorld;
}

class ConstantForce final : public Component {
 public:
  ~ConstantForce() override;

  Vec3 force() const { return force_; }
  void set_force(Vec3 force);
  Vec3 relative_force() const { return relative_force_; }
  void set_relative_force(Vec3 force);
  Vec3 torque() const { return torque_; }
  void set_torque(Vec3 torque);
  Vec3 relative_torque() const { return relative_torque_; }
  void set_relative_torque(Vec3 torque);

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<ConstantForce>& c);

 private:
  friend class physics_internal::PhysicsWorld;
  bool accept(const char* field, Vec3 value) const;

  Vec3 force_, relative_force_, torque_, relative_torque_;
  PhysicsSystem* system_ = nullptr;
};

}  // namespace engine
