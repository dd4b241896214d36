/*
 * Forwards the engine's system callbacks and the public calls to the PhysicsWorld it owns. In a
 * frame, the physics steps work on simulated poses, before_frame_hooks then puts the interpolated
 * poses into the transforms for drawing, and end_frame puts the simulated ones back, so the next
 * steps do not start from drawn poses.
 */
#include "engine/physics/physics_system.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/internal/physics_world.h"

namespace engine {

PhysicsSystem::PhysicsSystem() : world_(std::make_unique<physics_internal::PhysicsWorld>(*this)) {}

// Defined here because unique_ptr needs the complete PhysicsWorld to delete it, and the header
// only declares that class.
PhysicsSystem::~PhysicsSystem() = default;

void PhysicsSystem::added() { world_->adopt(engine().scene()); }

void PhysicsSystem::scene_loaded(Scene& scene) { world_->adopt(scene); }

void PhysicsSystem::scene_unloading(Scene&) {
  // The objects go next (each leaving the world as it is disabled); their contacts end
  // without exit events.
  world_->clear_overlaps();
}

void PhysicsSystem::physics_step(double dt) { world_->step(dt); }

void PhysicsSystem::before_frame_hooks() {
  if (interpolation_) world_->show_drawn_poses(float(engine().clock().physics_step_fraction()));
}

// Not tied to interpolation_, so poses already shown are restored even if interpolation is
// switched off in mid-frame.
void PhysicsSystem::end_frame() { world_->restore_simulated_poses(); }

std::optional<RaycastHit> PhysicsSystem::raycast(Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                                 QueryTriggers triggers) {
  return world_->raycast(origin, direction, max_distance, layer_mask, triggers);
}

Vec3 PhysicsSystem::gravity() const { return world_->gravity(); }
void PhysicsSystem::set_gravity(Vec3 gravity) { world_->set_gravity(gravity); }
void PhysicsSystem::set_layers_collide(int a, int b, bool collide) { world_->set_layers_collide(a, b, collide); }
bool PhysicsSystem::layers_collide(int a, int b) const { return world_->layers_collide(a, b); }
void PhysicsSystem::reset_settings() { world_->reset_settings(); }
void PhysicsSystem::sync_transforms() { world_->sync(); }
PhysicsSystem::Stats PhysicsSystem::stats() const { return world_->stats(); }

}  // namespace engine
