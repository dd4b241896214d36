// Shells in the fight: how far a level shot carries, the ground ending every shell that
// meets it, and hits on an enemy's hull from any side at any slope, up to a barrel that
// touches it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "enemy_fixture.h"
#include "engine/render/mesh_renderer.h"
#include "level/bullet.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

constexpr float kDegrees = 3.14159265f / 180.0f;
constexpr float kShellHalfHeight = 0.15f;  // the shell template's volume

class ShellsInTheFight : public EnemyTest {
 protected:
  // Ground of 160 x 160 m from (-80, -80) tagged as the level's ground: a plane rising
  // `slope` degrees toward +Z, 10 m high at z = 0; or, with `hill`, flat at 2 m with a round
  // hill of that height and 30 m across around (0, 0, 40).
  HeightFieldCollider* make_ground(float slope, float hill = 0) {
    GameObject* terrain = make("Terrain");
    terrain->set_tag("Terrain");
    terrain->transform().set_position({-80, 0, -80});
    auto* field = terrain->add_component<HeightFieldCollider>();
    constexpr int kResolution = 161;
    constexpr float kSize = 160;
    const float top = 10 + std::tan(slope * kDegrees) * kSize * 0.5f + hill + 2;
    std::vector<float> heights(kResolution * kResolution);
    for (int j = 0; j < kResolution; ++j)
      for (int i = 0; i < kResolution; ++i) {
        const float x = float(i) - 80, z = float(j) - 80;
        float h = 10 + std::tan(slope * kDegrees) * z;
        if (hill > 0) {
          const float r = std::sqrt(x * x + (z - 40) * (z - 40));
          h = 2 + (r < 15 ? hill * 0.5f * (1 + std::cos(r / 15 * 3.14159265f)) : 0);
        }
        heights[size_t(j * kResolution + i)] = h / top;
      }
    field->set_resolution(kResolution);
    field->set_size({kSize, top, kSize});
    field->set_heights(heights);
    return field;
  }

  // A shell from the game's template flying straight (no gravity) from `from` along `way`
  // at the speed a tank's shot leaves with.
  GameObject* straight_shell(Vec3 from, Vec3 way) {
    GameObject* s = instantiate("templates/shell.json", from, 0);
    s->transform().set_rotation(Quat::look_rotation(way));
    auto* rb = s->get_component<Rigidbody>();
    rb->set_use_gravity(false);
    if (auto* pull = s->get_component<ConstantForce>()) pull->set_enabled(false);
    rb->set_velocity(way.normalized() * shot_speed());
    return s;
  }

  // The speed a shell leaves a tank's barrel with: the template's push over one physics step.
  float shot_speed() {
    TemplateRef t = eng().assets().load_template("templates/shell.json");
    return 1500 * float(Clock::kPhysicsStep) / t->prototype().get_component<Rigidbody>()->mass();
  }
};

TEST_F(ShellsInTheFight, ALevelShotFromFlatGroundCarriesBeyondThirtyFiveMetres) {
  HeightFieldCollider* field = make_ground(0);
  build_level({0, 10, -60}, false);
  frames(1);
  place_player({0, 10, -60});
  run_for(0.5);  // settled on the ground
  start_play();
  const Vec3 muzzle = player->barrel->transform().position();
  player->Shoot();
  ASSERT_EQ(named("Shell").size(), 1u);
  Handle<GameObject> shell(named("Shell").front());
  Vec3 last = shell->transform().position();
  while (shell && shell->get_component<MeshRenderer>()->enabled()) {
    last = shell->transform().position();
    frames(1);
  }
  // Where it met the ground, and that it ended there.
  const float carried = flat_distance(last, muzzle);
  EXPECT_GT(carried, 35) << "the shot landed " << carried << " m out";
  EXPECT_NEAR(last.y, field->sample_height(last), 0.5f) << "it ends on the ground, not under it";
  EXPECT_LT(carried, 60) << "a shot comes down within the fight";
  run_for(0.5);
  EXPECT_FALSE(shell) << "and is gone";
}

TEST_F(ShellsInTheFight, AShellMeetingAHillAnywhereEndsThere) {
  HeightFieldCollider* field = make_ground(0, 12);
  build_level({-70, 2, -70}, false);
  frames(1);
  // Level shots at the hill from every side, low and high on its flank.
  int shots = 0;
  for (int side = 0; side < 8; ++side)
    for (float height : {3.0f, 6.0f, 9.0f, 11.5f}) {
      const float a = float(side) * 45 * kDegrees;
      const Vec3 toward(-std::sin(a), 0, -std::cos(a));
      const Vec3 from = Vec3(0, height, 40) - toward * 30;
      Handle<GameObject> shell(straight_shell(from, toward));
      float deepest = 0;
      for (int n = 0; n < 120 && shell; ++n) {
        frames(1);
        if (!shell) break;
        const Vec3 p = shell->transform().position();
        deepest = std::max(deepest, field->sample_height(p) - p.y);
      }
      EXPECT_FALSE(shell) << "side " << side << ", " << height << " m up: the shell flew on";
      EXPECT_LT(deepest, 1.5f) << "side " << side << ", " << height << " m up: it went on inside the hill";
      ++shots;
    }
  EXPECT_EQ(shots, 32);
}

// Shells on lines across every part of the hull's side facing them, from four sides, on
// flat ground and on slopes, with the tank across or along the slope. Each round shoots at
// nine tanks at once, set out on a diagonal so that no line meets another tank.
TEST_F(ShellsInTheFight, AShellCrossingAnyPartOfAnEnemysHullHitsIt) {
  struct Spot {
    float across, up;
  };
  const Spot spots[] = {{-0.85f, -0.5f}, {0, -0.5f}, {0.85f, -0.5f}, {-0.85f, 0}, {0, 0},
                        {0.85f, 0},      {-0.85f, 0.8f}, {0, 0.8f},   {0.85f, 0.8f}};
  int lines = 0, skipped = 0;
  for (float slope : {0.0f, 15.0f, 28.0f}) {
    if (GameObject* old = find_object("Terrain")) scene().destroy_immediate(*old);
    HeightFieldCollider* field = make_ground(slope);
    if (!gc) build_level({-75, 0, -75}, false);
    for (float yaw : {0.0f, 90.0f})
      for (int side = 0; side < 4; ++side) {
        std::vector<game::Enemy*> targets;
        for (int k = 0; k < 9; ++k) {
          const Vec3 at(-60 + 15 * float(k), 0, -40 + 10 * float(k));
          game::Enemy* e = add_enemy("Target " + std::to_string(k), at + Vec3(0, field->sample_height(at), 0), yaw);
          e->rest_beyond = 0;
          targets.push_back(e);
        }
        frames(1);
        for (game::Enemy* e : targets) {
          e->agent->set_is_stopped(true);
          e->agent->set_velocity(Vec3());
        }
        run_for(1.5);  // the bodies settle on the slope
        std::vector<bool> crossing(9);
        for (int k = 0; k < 9; ++k) {
          // The hull in the body's frame; the shell comes in along the body's own axes.
          const Transform& body = targets[size_t(k)]->rb->transform();
          const auto* hull = targets[size_t(k)]->rb->game_object().get_component<BoxCollider>();
          const Vec3 half = hull->size() * 0.5f, centre = hull->center();
          const Vec3 in_axis = side % 2 == 0 ? Vec3(side == 0 ? 1.0f : -1.0f, 0, 0) : Vec3(0, 0, side == 1 ? 1.0f : -1.0f);
          const Vec3 lateral = side % 2 == 0 ? Vec3(0, 0, half.z) : Vec3(half.x, 0, 0);
          const Vec3 target = centre + lateral * spots[k].across + Vec3(0, half.y * spots[k].up, 0);
          const Vec3 way = body.transform_direction(in_axis);
          // From a metre and a half out: the closest shots, where hulls were missed.
          const float face = std::fabs(Vec3::dot(in_axis, half)) + 1.5f;
          const Vec3 to = body.transform_point(target), from = to - way * face;
          // A line that meets the ground before the hull (a tank not lying flush on the
          // slope) is not one across the hull: the ground ends that shell.
          bool clear = true;
          for (float t = 0; t <= 1.5f; t += 0.1f) {
            const Vec3 p = from + way * t;
            clear &= p.y - kShellHalfHeight > field->sample_height(p) + 0.02f;
          }
          crossing[size_t(k)] = clear;
          if (clear) straight_shell(from, way);
          ++lines;
          skipped += clear ? 0 : 1;
        }
        run_for(0.3);
        for (int k = 0; k < 9; ++k)
          EXPECT_TRUE(targets[size_t(k)]->Dying || !crossing[size_t(k)]) << "slope " << slope << ", yaw " << yaw << ", side " << side
                                                 << ", across " << spots[k].across << ", up " << spots[k].up;
        for (game::Enemy* e : targets) scene().destroy_immediate(e->game_object());
        for (GameObject* s : named("Shell")) scene().destroy_immediate(*s);
      }
  }
  EXPECT_LT(skipped * 10, lines) << skipped << " of " << lines << " lines met the ground first";
}

TEST_F(ShellsInTheFight, AShotWithAnEnemyTouchingTheBarrelFiresAndHits) {
  build_level({0, 0, -20});
  game::Enemy* e = add_enemy("Enemy 1", {0, 0, -17.3f}, 90);
  frames(1);
  e->agent->set_is_stopped(true);
  e->agent->set_velocity(Vec3());
  start_play();
  run_for(0.3);
  // The enemy's hull is right against the muzzle.
  const Transform& b = player->barrel->transform();
  const auto hit = raycast(eng(), b.position(), b.transform_direction(Vec3::left()), 2.0f);
  ASSERT_TRUE(hit) << "the enemy touches the barrel";
  player->Shoot();
  EXPECT_GT(player->ShootCooldown, 0) << "the shot was fired";
  EXPECT_EQ(named("Shell").size(), 1u);
  for (int n = 0; n < 10 && !e->Dying; ++n) frames(1);
  EXPECT_TRUE(e->Dying);
}

}  // namespace
