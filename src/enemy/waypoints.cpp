#include "enemy/waypoints.h"

namespace game {

namespace {

// A tank parked on the player's start finds a patrol point outside the zone with a chance
// of about 1 in 150 per draw; this many draws fail about once in e^60, and then the last
// draw is taken rather than stalling the frame.
constexpr int kMostDraws = 10000;

}  // namespace

engine::Vec3 scatter_around(engine::Vec3 centre, float scatter, engine::Random& random) {
  const float u1 = random.range(-scatter, scatter);
  const float u2 = random.range(-scatter, scatter);
  return {centre.x + u1, centre.y, centre.z + u2};
}

engine::Vec3 chase_point(engine::Vec3 enemy, engine::Vec3 player, engine::Vec3 spawn, engine::Random& random) {
  engine::Vec3 point = player;
  for (int draw = 0; draw < kMostDraws && engine::Vec3::distance(point, spawn) < kSpawnChaseZone; ++draw)
    point = scatter_around(enemy, kChaseScatter, random);
  return point;
}

engine::Vec3 patrol_point(engine::Vec3 enemy, engine::Vec3 spawn, engine::Random& random) {
  engine::Vec3 point = scatter_around(enemy, kPatrolScatter, random);
  for (int draw = 1; draw < kMostDraws && engine::Vec3::distance(point, spawn) < kSpawnPatrolZone; ++draw)
    point = scatter_around(enemy, kPatrolScatter, random);
  return point;
}

}  // namespace game
