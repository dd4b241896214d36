// The enemy's body rides on a child of the root that its agent drives: the root is
// moved over the navigation mesh, the body is carried along and meets the ground under
// physics, tilting with the hills, while the checks of every step keep it under the root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "enemy_fixture.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

class EnemyBodyOnHills : public EnemyTest {
 protected:
  // 20 s of patrol from `start`, checking every frame that the body is under its root, on
  // the ground, facing the root's way and resting or simulated as asked.
  void drive_over_the_hills(game::Enemy& enemy, const HeightFieldCollider& field, Vec3 start, bool resting);

  // Terrain of 120 x 120 m from (-60, -60): hills up to 6 m high with slopes up to about
  // 20 degrees, or flat at a height of 3 m.
  HeightFieldCollider* make_terrain(bool hills) {
    GameObject* terrain = make("Terrain");
    terrain->transform().set_position({-60, 0, -60});
    auto* field = terrain->add_component<HeightFieldCollider>();
    constexpr int kResolution = 61;
    std::vector<float> heights(kResolution * kResolution, 0.5f);
    for (int j = 0; hills && j < kResolution; ++j)
      for (int i = 0; i < kResolution; ++i)
        heights[size_t(j * kResolution + i)] = 0.5f + 0.5f * std::sin(float(i) * 0.25f) * std::cos(float(j) * 0.2f);
    field->set_resolution(kResolution);
    field->set_size({120, 6, 120});
    field->set_heights(heights);
    return field;
  }
};

// -180..180 degrees.
float signed_angle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }

TEST_F(EnemyBodyOnHills, TheBodyFollowsItsRootOverTheHillsAndTiltsWithThem) {
  HeightFieldCollider* field = make_terrain(true);
  build_level({-55, 0, -55}, false);
  const Vec3 start(0, field->sample_height({0, 0, 0}), 0);
  // Far from the player's tank the body rests on the terrain; simulated, it meets it.
  struct Case {
    const char* what;
    float rest_beyond;
  };
  for (const Case c : {Case{"simulated", 0}, Case{"resting", 20}}) {
    SCOPED_TRACE(c.what);
    game::Enemy* e = add_enemy(std::string("Enemy ") + c.what, start);
    e->rest_beyond = c.rest_beyond;
    start_play();
    drive_over_the_hills(*e, *field, start, c.rest_beyond > 0);
    engine::destroy(&e->game_object());
    frames(1);
  }
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

void EnemyBodyOnHills::drive_over_the_hills(game::Enemy& enemy, const HeightFieldCollider& field, Vec3 start,
                                            bool resting) {
  game::Enemy* e = &enemy;
  float steepest = 0, farthest = 0, widest_gap = 0, worst_height = 0, worst_yaw = 0;
  for (int f = 0; f < 1000; ++f) {  // 20 s of patrol
    frames(1);
    ASSERT_FALSE(e->Dying) << "frame " << f;
    ASSERT_EQ(e->is_resting(), resting) << "frame " << f;
    ASSERT_EQ(e->rb->is_kinematic(), resting) << "frame " << f;
    const Transform& body = e->rb->transform();
    const Vec3 p = body.position();
    const Vec3 local = body.local_euler_angles();
    steepest = std::max({steepest, std::fabs(signed_angle(local.x)), std::fabs(signed_angle(local.z))});
    widest_gap = std::max(widest_gap, flat_distance(p, e->transform().position()));
    worst_height = std::max(worst_height, std::fabs(p.y - field.sample_height(p)));
    worst_yaw = std::max(worst_yaw, std::fabs(local.y - 90));
    farthest = std::max(farthest, flat_distance(e->transform().position(), start));
  }
  EXPECT_GT(farthest, 20.0f) << "it drove";
  EXPECT_LT(widest_gap, 0.4f) << "the body stays under its root";
  EXPECT_LT(worst_height, 0.6f) << "on the ground";
  EXPECT_GT(steepest, 4.0f) << "tilting with the hills";
  EXPECT_LT(worst_yaw, 2.0f) << "facing the root's way";
}

// Resting far from the player's tank, the body wakes within 80 % of the rest distance and
// rests again beyond it; a shell that hits it while it rests throws it as it would any.
TEST_F(EnemyBodyOnHills, ARestingBodyWakesNearThePlayerAndWhenHit) {
  HeightFieldCollider* field = make_terrain(false);
  build_level({-55, 0, -55}, false);
  const Vec3 at(0, field->sample_height({0, 0, 0}), 0);
  game::Enemy* e = add_enemy("Enemy 1", at);
  frames(1);
  e->agent->set_is_stopped(true);
  start_play();
  frames(5);
  ASSERT_TRUE(e->is_resting());
  EXPECT_TRUE(e->rb->is_kinematic());
  const float lying = e->Model->transform().position().y;
  EXPECT_NEAR(lying, at.y - 0.05f, 0.02f) << "its box's bottom on the ground";

  struct Step {
    float player_at;  // distance from the enemy
    bool resting;
  };
  for (const Step step : {Step{15, false}, Step{19, false}, Step{25, true}, Step{17, true}, Step{10, false}}) {
    place_player(at + Vec3(0, 0, -step.player_at));
    frames(1);
    EXPECT_EQ(e->is_resting(), step.resting) << "player " << step.player_at << " m away";
    EXPECT_EQ(e->rb->is_kinematic(), step.resting) << "player " << step.player_at << " m away";
  }

  place_player(at + Vec3(0, 0, -40));
  frames(2);
  ASSERT_TRUE(e->is_resting());
  GameObject* shell = instantiate("templates/shell.json", at + Vec3(0, 0.9f, -7), 0);
  shell->get_component<Rigidbody>()->add_force({0, 0, 1500});
  for (int n = 0; n < 40 && !e->Dying; ++n) frames(1);
  ASSERT_TRUE(e->Dying);
  EXPECT_FALSE(e->is_resting());
  EXPECT_FALSE(e->rb->is_kinematic());
  float highest = lying;
  for (int n = 0; n < 50; ++n) {
    frames(1);
    highest = std::max(highest, e->Model->transform().position().y);
    ASSERT_FALSE(e->is_resting());
  }
  EXPECT_GT(highest, lying + 1.0f) << "the blast throws the body";
  EXPECT_EQ(gc->EnemysKilled, 1);
}

}  // namespace
