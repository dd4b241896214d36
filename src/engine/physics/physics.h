// The physics module's entry points for game code: class registration and ray casts on
// an engine's physics system.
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

// A ray cast on the engine's physics system (see PhysicsSystem::raycast); nothing is hit
// when the engine has none, which is logged once.
std::optional<RaycastHit> raycast(Engine& engine, Vec3 origin, Vec3 direction, float max_distance = kInfiniteDistance,
                                  int layer_mask = kDefaultRaycastLayers,
                                  QueryTriggers triggers = QueryTriggers::Collide);

}  // namespace engine
