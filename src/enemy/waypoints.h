// Where a single-player enemy heads next: the chase point that never lies in the zone
// around the player's start, and the patrol point that keeps out of the wider zone there.
#pragma once

#include "engine/math/random.h"
#include "engine/math/vec.h"

namespace game {

// The player's start is a safe zone: enemies never chase into it and never patrol near it.
constexpr float kChaseRange = 40;        // an enemy chases a player closer than this
constexpr float kSpawnChaseZone = 20;    // ... but never to a point this close to the start
constexpr float kSpawnPatrolZone = 40;   // patrol points keep this far from the start
constexpr float kChaseScatter = 40;      // instead of the player, a point this far around itself
constexpr float kPatrolScatter = 30;     // patrol points lie this far around itself (x and z)
constexpr int kPatrolMilliseconds = 2500;
constexpr int kChaseMilliseconds = 10;

// A point (x + u1, y, z + u2) with u1, u2 uniform in [-scatter, scatter].
engine::Vec3 scatter_around(engine::Vec3 centre, float scatter, engine::Random& random);

// The player's position, or when that is within `kSpawnChaseZone` of the start a point
// scattered around the enemy that is not.
engine::Vec3 chase_point(engine::Vec3 enemy, engine::Vec3 player, engine::Vec3 spawn, engine::Random& random);

// A point scattered around the enemy at least `kSpawnPatrolZone` from the start.
engine::Vec3 patrol_point(engine::Vec3 enemy, engine::Vec3 spawn, engine::Random& random);

}  // namespace game
