// Scene-wide physics settings, kept on an ordinary scene object so that they load and
// copy like everything else: gravity and the layer collision matrix. The last enabled
// one applies; without one the defaults hold (gravity 9.81 down, every layer collides).
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/math/vec.h"

namespace engine {

class PhysicsSystem;
namespace physics_internal {
class PhysicsWorld;
}

class PhysicsSettings final : public Component {
 public:
  ~PhysicsSettings() override;

  Vec3 gravity() const { return gravity_; }
  void set_gravity(Vec3 gravity);
  // Pairs of layers (each 0..31) whose colliders pass through each other and raise no
  // trigger events; in scene files [[15, 15], [15, 0]].
  std::vector<Vec2> ignored_layer_pairs() const { return ignored_layer_pairs_; }
  void set_ignored_layer_pairs(std::vector<Vec2> pairs);

  void on_enable() override;
  void on_disable() override;

  static void describe(ClassBuilder<PhysicsSettings>& c);

 private:
  friend class physics_internal::PhysicsWorld;
  void apply() const;

  Vec3 gravity_{0, -9.81f, 0};
  std::vector<Vec2> ignored_layer_pairs_;
  PhysicsSystem* system_ = nullptr;
};

}  // namespace engine
