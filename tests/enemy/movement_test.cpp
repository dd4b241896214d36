// The single-player enemy's movement: it chases a player within 40 units, never into the
// 20-unit zone around the player's start, and otherwise patrols to a new point every
// 2.5 s that keeps 40 units from that start.
#include <gtest/gtest.h>

#include <vector>

#include "enemy/waypoints.h"
#include "enemy_fixture.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

class EnemyMovement : public EnemyTest {};

const Vec3 kSpawn(-50, 0, -50);

TEST_F(EnemyMovement, ChasesAPlayerWithinFortyUnitsAndStopsShortOfIt) {
  build_level(kSpawn);
  game::Enemy* e = add_enemy("Enemy 1", {20, 0, 20});
  frames(1);
  place_player({20, 0, 50});  // 30 away, far from its start
  // It notices the tank when its patrol leg is over, at most 2.5 s later.
  int waited = 0;
  while (waited < 130 && (e->wayPoint - player->transform().position()).sqr_length() > 1e-6f) {
    frames(1);
    ++waited;
  }
  EXPECT_LT(waited, 127);
  EXPECT_LT((e->agent->destination() - player->transform().position()).sqr_length(), 1e-6f);
  frames(300);
  const float d = flat_distance(e->transform().position(), player->transform().position());
  EXPECT_LT(d, 12.0f) << "closed in";
  EXPECT_GT(d, 6.0f) << "and stopped short of the tank";

  // Beyond 40 units it patrols instead and no longer heads for the tank.
  place_player({20, 0, -40});
  frames(200);
  EXPECT_GT(flat_distance(e->agent->destination(), player->transform().position()), 1.0f);
}

TEST_F(EnemyMovement, NeverFollowsThePlayerIntoTheZoneAroundItsStart) {
  build_level(kSpawn);
  game::Enemy* e = add_enemy("Enemy 1", {-50, 0, -22});  // 28 from the player on its start
  frames(1);
  int plans = 0;
  Vec3 last = e->agent->destination();
  for (int f = 0; f < 500; ++f) {
    frames(1);
    const Vec3 to = e->agent->destination();
    if ((to - last).sqr_length() > 1e-10f) {
      ++plans;
      ASSERT_GE(Vec3::distance(to, player->transform().position()), 20.0f) << "frame " << f;
      last = to;
    }
  }
  EXPECT_GT(plans, 200) << "a chase re-plans about every other frame";
}

TEST_F(EnemyMovement, PatrolsToANewPointEveryTwoAndAHalfSecondsKeepingOffThePlayersStart) {
  build_level(kSpawn);
  game::Enemy* e = add_enemy("Enemy 1", {-50, 0, -5});  // 45 from the start
  frames(1);
  place_player({70, 0, -70});  // the tank is far away; its start still counts
  // Play has not started: the enemy plans its moves all the same.
  std::vector<double> plan_times;
  Vec3 last = e->agent->destination();
  Vec3 here = e->transform().position();
  for (int f = 0; f < 1550; ++f) {  // 31 s
    const Vec3 before = e->transform().position();
    frames(1);
    const Vec3 to = e->agent->destination();
    if ((to - last).sqr_length() > 1e-10f) {
      plan_times.push_back(game_clock().time());
      EXPECT_GE(Vec3::distance(to, kSpawn), 40.0f);
      EXPECT_LE(std::fabs(to.x - before.x), 30.0f);
      EXPECT_LE(std::fabs(to.z - before.z), 30.0f);
      last = to;
    }
    here = e->transform().position();
  }
  ASSERT_GE(plan_times.size(), 12u);
  for (size_t k = 1; k < plan_times.size(); ++k) EXPECT_NEAR(plan_times[k] - plan_times[k - 1], 2.5, 0.03);
  EXPECT_GT(Vec3::distance(here, {-50, 0, -5}), 5.0f) << "it moved";
}

TEST(EnemyWaypoints, AChasePointIsThePlayerUnlessThePlayerIsNearItsStart) {
  Random random(7);
  const Vec3 spawn(0, 0, 0);
  struct Case {
    Vec3 player;
    bool is_player;
  } cases[] = {{{30, 0, 0}, true}, {{20, 0, 0}, true}, {{19.9f, 0, 0}, false}, {{0, 0, 5}, false}};
  for (const Case& c : cases) {
    // The enemy stands on the start itself: the worst place to find a point outside the zone.
    for (int n = 0; n < 200; ++n) {
      const Vec3 p = game::chase_point(spawn, c.player, spawn, random);
      if (c.is_player) ASSERT_LT((p - c.player).sqr_length(), 1e-10f);
      else ASSERT_GE(Vec3::distance(p, spawn), 20.0f);
      ASSERT_LE(std::fabs(p.x), 40.0f);
      ASSERT_LE(std::fabs(p.z), 40.0f);
    }
  }
  for (int n = 0; n < 200; ++n) {
    const Vec3 p = game::patrol_point(spawn, spawn, random);
    ASSERT_GE(Vec3::distance(p, spawn), 40.0f);
    ASSERT_LE(std::fabs(p.x), 30.0f);
  }
}

}  // namespace
