// The physics module's entry points for game code: class registration and ray casts on
// the current engine's physics system.
#pragma once

#include <optional>

#include "engine/physics/collider.h"
#include "engine/physics/constant_force.h"
#include "engine/physics/physics_settings.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/rigidbody.h"

namespace engine {

// Registers Rigidbody, the colliders, ConstantForce and PhysicsSettings (once).
void register_physics_classes();

// The current engine's physics system, or null (logged once) when it has none.
PhysicsSystem* physics_system();

// A ray cast on the current engine's physics system; see PhysicsSystem::raycast.
std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float max_distance = kInfiniteDistance,
                                  int layer_mask = kDefaultRaycastLayers,
                                  QueryTriggers triggers = QueryTriggers::Collide);

}  // namespace engine
