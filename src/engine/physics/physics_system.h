// The physics system: steps the rigid-body simulation in the engine's fixed physics
// step, keeps bodies and transforms in step with each other, draws moving bodies between
// their last two steps, delivers trigger-volume events and answers ray casts. One per
// engine; components find it themselves.
#pragma once

#include <memory>
#include <optional>

#include "engine/core/system.h"
#include "engine/math/vec.h"
#include "engine/physics/physics_types.h"

namespace engine {

namespace physics_internal {
class PhysicsWorld;
}

class PhysicsSystem final : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  const char* name() const override { return "physics"; }
  void added() override;  // takes in the components enabled before it came
  void scene_loaded(Scene& scene) override;
  void scene_unloading(Scene& scene) override;
  // Before the step: bodies whose transform code moved are teleported (kinematic ones
  // follow), constant forces and queued forces are applied. After it: moving bodies
  // write their pose back, then trigger events are delivered.
  void physics_step(double dt) override;
  // From the end of the frame's physics steps to the end of its drawing, each moving
  // body's transform holds its drawn pose: between its poses at the ends of the last two
  // steps, by the clock's physics_step_fraction(). Frame hooks, after-frame hooks
  // (cameras), the interface pass and drawing see it; physics hooks, trigger events and
  // the simulation see the simulated pose (in frame hooks: Rigidbody::position()). A
  // body that code moves outside the physics steps is drawn where code put it.
  void before_frame_hooks() override;
  void end_frame() override;
  // On unless switched off (the benchmarks compare): off, bodies are drawn at their last step.
  bool interpolation() const { return interpolation_; }
  void set_interpolation(bool on) { interpolation_ = on; }

  // The nearest collider along the ray within `max_distance` (infinite allowed) whose
  // object's layer is in `layer_mask`. A collider whose volume contains the origin is
  // not reported.
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance = kInfiniteDistance,
                                    int layer_mask = kDefaultRaycastLayers,
                                    QueryTriggers triggers = QueryTriggers::Collide);

  Vec3 gravity() const;
  void set_gravity(Vec3 gravity);
  void set_layers_collide(int layer_a, int layer_b, bool collide);
  bool layers_collide(int layer_a, int layer_b) const;
  // Gravity and the layer matrix back to their defaults.
  void reset_settings();

  // Picks up components and transforms changed by code since the last step. Steps and
  // queries do this themselves.
  void sync_transforms();

  struct Stats {
    int bodies = 0;            // rigid bodies in the world
    int static_colliders = 0;  // static geometry
    int triggers = 0;          // trigger volumes
    int overlaps = 0;          // trigger contacts going on
  };
  Stats stats() const;

  // For the engine's own physics components.
  physics_internal::PhysicsWorld& world() { return *world_; }

 private:
  std::unique_ptr<physics_internal::PhysicsWorld> world_;
  bool interpolation_ = true;
};

}  // namespace engine
