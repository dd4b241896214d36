/*
 * Adds the physics component types to the shared class registry and forwards ray casts to the
 * engine's physics system, so a missing system reads as a miss to the caller.
 */
#include "engine/physics/physics.h"

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"

namespace engine {

void register_physics_classes() {
  // One flag for the whole process, like the registry it guards: a second call, even for another
  // engine, adds nothing.
  static bool done = false;
  if (done) return;
  done = true;
  auto& registry = ClassRegistry::instance();
  registry.add<Rigidbody>("Rigidbody");
  registry.add<Collider>("Collider");
  registry.add<BoxCollider, Collider>("BoxCollider");
  registry.add<SphereCollider, Collider>("SphereCollider");
  registry.add<CapsuleCollider, Collider>("CapsuleCollider");
  registry.add<MeshCollider, Collider>("MeshCollider");
  registry.add<HeightFieldCollider, Collider>("HeightFieldCollider");
  registry.add<ConstantForce>("ConstantForce");
  registry.add<PhysicsSettings>("PhysicsSettings");
}

namespace {
struct MissingSystemLogged {
  bool logged = false;
};
}  // namespace

std::optional<RaycastHit> raycast(Engine& engine, Vec3 origin, Vec3 direction, float max_distance, int layer_mask,
                                  QueryTriggers triggers) {
  PhysicsSystem* system = engine.system<PhysicsSystem>();
  if (!system) {
    // Must stay a reference: setting it below changes the flag kept by the engine, so later casts
    // on that engine skip the message but still return nullopt.
    if (bool& logged = engine.local<MissingSystemLogged>().logged; !logged) {
      log_error("Physics: the engine has no physics system; ray casts hit nothing");
      logged = true;
    }
    return std::nullopt;
  }
  return system->raycast(origin, direction, max_distance, layer_mask, triggers);
}

}  // namespace engine
