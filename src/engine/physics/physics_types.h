// Value types shared by the physics components and queries: force modes, constraint
// bits, collision detection modes, layer masks and ray-cast results.
#pragma once

#include <limits>

#include "engine/math/vec.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;

// How add_force and its relatives treat their vector.
enum class ForceMode {
  Force = 0,           // newtons, spread over the physics step (mass matters)
  Impulse = 1,         // newton-seconds, at once (mass matters)
  Acceleration = 2,    // metres per second squared, over the step (mass ignored)
  VelocityChange = 3,  // metres per second, at once (mass ignored)
};

enum class CollisionDetection {
  Discrete = 0,    // tested at the end of each step; fast bodies may pass thin walls
  Continuous = 1,  // swept between steps, for small fast bodies such as shells
};

// Constraint mask bits of Rigidbody::constraints (world axes).
enum RigidbodyConstraint : int {
  kFreezeNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
  kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
  kFreezeAll = kFreezePosition | kFreezeRotation,
};

// Layer masks for ray casts. Layer 2 is the "ignore ray casts" layer.
constexpr int kIgnoreRaycastLayer = 2;
constexpr int kAllLayers = -1;
constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);
constexpr int layer_bit(int layer) { return layer >= 0 && layer < 32 ? int(1u << unsigned(layer)) : 0; }

// Whether ray casts see trigger volumes.
enum class QueryTriggers { Collide, Ignore };

constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

// What a ray hit. The pointers stay valid until the end of the frame (destruction is
// deferred to then); keep a Handle for anything longer.
struct RaycastHit {
  Vec3 point;
  Vec3 normal;          // surface normal, facing the ray's origin
  float distance = 0;   // from the ray's origin to the point
  Collider* collider = nullptr;
  Rigidbody* rigidbody = nullptr;     // the body the collider belongs to, if any
  GameObject* game_object = nullptr;  // the object carrying the collider
};

}  // namespace engine
