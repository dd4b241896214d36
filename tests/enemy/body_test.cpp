// The enemy's body rides on a child of the root that its agent drives: the root is
// moved over the navigation mesh, the body is carried along and meets the ground under
// physics, tilting with the hills, while the checks of every step keep it under the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "enemy_fixture.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

class EnemyBodyOnHills : public EnemyTest {};

// -180..180 degrees.
float signed_angle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

TEST_F(EnemyBodyOnHills, TheBodyFollowsItsRootOverTheHillsAndTiltsWithThem) {
  // Hills up to 6 m over 120 x 120 m, slopes up to about 20 degrees.
  GameObject* terrain = make("Terrain");
  terrain->transform().set_position({-60, 0, -60});
  auto* field = terrain->add_component<HeightFieldCollider>();
  constexpr int kResolution = 61;
  std::vector<float> heights(kResolution * kResolution);
  for (int j = 0; j < kResolution; ++j)
    for (int i = 0; i < kResolution; ++i)
      heights[size_t(j * kResolution + i)] = 0.5f + 0.5f * std::sin(float(i) * 0.25f) * std::cos(float(j) * 0.2f);
  field->set_resolution(kResolution);
  field->set_size({120, 6, 120});
  field->set_heights(heights);
  build_level({-55, 0, -55}, false);
  const Vec3 start(0, field->sample_height({0, 0, 0}), 0);
  game::Enemy* e = add_enemy("Enemy 1", start);
  start_play();

  float steepest = 0, farthest = 0, widest_gap = 0, worst_height = 0, worst_yaw = 0;
  for (int f = 0; f < 1000; ++f) {  // 20 s of patrol
    frames(1);
    ASSERT_FALSE(e->Dying) << "frame " << f;
    const Transform& body = e->rb->transform();
    const Vec3 p = body.position();
    const Vec3 local = body.local_euler_angles();
    steepest = std::max({steepest, std::fabs(signed_angle(local.x)), std::fabs(signed_angle(local.z))});
    widest_gap = std::max(widest_gap, flat_distance(p, e->transform().position()));
    worst_height = std::max(worst_height, std::fabs(p.y - field->sample_height(p)));
    worst_yaw = std::max(worst_yaw, std::fabs(local.y - 90));
    farthest = std::max(farthest, flat_distance(e->transform().position(), start));
  }
  EXPECT_GT(farthest, 20.0f) << "it drove";
  EXPECT_LT(widest_gap, 0.4f) << "the body stays under its root";
  EXPECT_LT(worst_height, 0.6f) << "on the ground";
  EXPECT_GT(steepest, 4.0f) << "tilting with the hills";
  EXPECT_LT(worst_yaw, 2.0f) << "facing the root's way";
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

}  // namespace
