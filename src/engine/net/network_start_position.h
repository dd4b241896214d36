// Marks a place where the connection manager puts a new connection's player: the scene's
// start positions (those active, in hierarchy order) are taken in turn, passing over one that
// a spawned object (a tank that started or stopped there) stands on. Without any, a player
// appears where its template puts it.
#pragma once

#include "engine/core/component.h"
#include "engine/math/vec.h"

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace engine::net {

class NetworkStartPosition : public Component {};

// How near, across the ground, a spawned object must stand to take a start position: two tanks
// that near would start inside each other.
inline constexpr float kStartClearance = 5;

// Whether an object spawned from a template on the network (a player's tank, a bot, a shell)
// other than `except` stands within `clearance` metres of `position`, across the ground.
bool start_position_taken(Scene& scene, Vec3 position, float clearance = kStartClearance,
                          const GameObject* except = nullptr);

}  // namespace engine::net
