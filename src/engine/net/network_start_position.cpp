/*
 * Tells whether a place is occupied by measuring the live, active networked objects that carry an
 * asset id against it.
 */
#include "engine/net/network_start_position.h"

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"

namespace engine::net {

bool start_position_taken(Scene& scene, Vec3 position, float clearance, const GameObject* except) {
  for (const NetworkIdentity* id : network_objects(scene).all()) {
    if (id->asset_id() == 0 || id->is_destroying()) continue;  // scene objects stay where the scene has them
    const GameObject& o = id->game_object();
    if (&o == except || !o.active_in_hierarchy()) continue;
    const Vec3 at = o.transform().position();
    // Height is left out, and the bound is strict: at exactly `clearance` the place is free.
    if (Vec3(at.x - position.x, 0, at.z - position.z).length() < clearance) return true;
  }
  return false;
}

}  // namespace engine::net
