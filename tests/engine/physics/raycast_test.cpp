// Ray casts: length limits, layer masks, what a hit names, volumes around the origin.
#include <gtest/gtest.h>

#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

// A crate has a collider but no Rigidbody, so it stays where it is put. The first four tests cast
// without running a step, so they also need new colliders to be visible to queries at once.
class Rays : public PhysicsTest {
 protected:
  // The collider keeps its default size, which the distances below take to be a 1 m cube.
  GameObject* crate(const std::string& name, Vec3 position, const std::string& tag = "Untagged", int layer = 0) {
    GameObject* o = make(name);
    o->set_tag(tag);
    o->set_layer(layer);
    o->transform().set_position(position);
    o->add_component<BoxCollider>();
    return o;
  }
};

// Lengths 9.0 and 9.6 lie on either side of the near face at 10 - 0.5 = 9.5, so a limit measured
// to the crate's centre would fail the second case.
TEST_F(Rays, LengthLimitsTheSearch) {
  crate("Wall", {0, 0, 10});
  struct Case {
    float length;
    bool hit;
  } cases[] = {{9.0f, false}, {9.6f, true}, {100.0f, true}, {kInfiniteDistance, true}};
  for (const Case& c : cases) {
    auto hit = physics().raycast({0, 0, 0}, {0, 0, 1}, c.length);
    ASSERT_EQ(hit.has_value(), c.hit) << c.length;
    if (hit) {
      EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
      EXPECT_EQ(hit->point, Vec3(0, 0, 9.5f));
      EXPECT_EQ(hit->normal, Vec3(0, 0, -1));
    }
  }
  EXPECT_FALSE(physics().raycast({0, 0, 0}, {0, 0, -1}).has_value()) << "nothing behind";
}

TEST_F(Rays, NameTheNearestObjectItsTagAndBody) {
  crate("Far", {0, 0, 20}, "enemy");
  GameObject* tank = box_body("Player", {0, 0, 8});
  tank->set_tag("Player");
  body(tank).set_use_gravity(false);
  // The direction has length 2, so the cast has to accept one that is not a unit vector.
  auto hit = engine::raycast(eng(), {0, 0, 0}, {0, 0, 2}, kInfiniteDistance);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->game_object->name(), "Player");
  EXPECT_EQ(hit->game_object->tag(), "Player");
  EXPECT_EQ(hit->rigidbody, &body(tank));
  EXPECT_EQ(hit->collider, tank->get_component<Collider>());
}

TEST_F(Rays, LayerMasksChooseWhatIsSeen) {
  crate("Near", {0, 0, 5}, "Untagged", 5);
  crate("Hidden", {0, 0, 10}, "Untagged", kIgnoreRaycastLayer);
  crate("Back", {0, 0, 15});
  auto name_of = [&](int mask) {
    auto hit = physics().raycast({0, 0, 0}, {0, 0, 1}, kInfiniteDistance, mask);
    return hit ? hit->game_object->name() : std::string("none");
  };
  EXPECT_EQ(name_of(kDefaultRaycastLayers), "Near");
  // The complement of one bit turns on the ignore-raycast layer too, so Hidden becomes the
  // nearest. The next mask starts from the defaults, which leave that layer out, and reaches Back.
  EXPECT_EQ(name_of(~layer_bit(5)), "Hidden");
  EXPECT_EQ(name_of(kDefaultRaycastLayers & ~layer_bit(5)), "Back");
  EXPECT_EQ(name_of(layer_bit(7)), "none");
}

TEST_F(Rays, AVolumeAroundTheOriginIsNotReported) {
  GameObject* tank = make("Player");
  auto* volume = tank->add_component<BoxCollider>();
  volume->set_size({4, 4, 4});
  volume->set_is_trigger(true);
  tank->add_component<SphereCollider>()->set_radius(1);
  crate("Wall", {0, 0, 6});
  // This cast runs from z = 0.5 to 2.5 and leaves the sphere at 1 and the box at 2; neither exit
  // may count as a hit. The wall's face at 5.5 is out of reach.
  auto hit = physics().raycast({0, 0, 0.5f}, {0, 0, 1}, 2.0f);
  EXPECT_FALSE(hit) << "inside the tank's own volume and body";
  hit = physics().raycast({0, 0, 0.5f}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->game_object->name(), "Wall");
  // From z = -5 the trigger's face at -2 is 3 away and the sphere's at -1 is 4 away, which tells
  // the two casts apart.
  hit = physics().raycast({0, 0, -5}, {0, 0, 1});
  ASSERT_TRUE(hit) << "from outside the volume is seen";
  EXPECT_NEAR(hit->distance, 3.0f, 1e-3f);
  EXPECT_TRUE(hit->collider->is_trigger());
  hit = physics().raycast({0, 0, -5}, {0, 0, 1}, kInfiniteDistance, kDefaultRaycastLayers, QueryTriggers::Ignore);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 4.0f, 1e-3f) << "past the trigger to the sphere";
}

TEST_F(Rays, SeeBodiesWhereTheStepLeftThemAndMovesMadeSince) {
  HeightFieldCollider* terrain = hills();
  GameObject* ball = sphere_body("Ball", {16, 8, 16});
  steps(20);
  const Vec3 p = ball->transform().position();
  auto hit = physics().raycast(p + Vec3(0, 0, -5), {0, 0, 1}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->game_object, ball);
  // No step runs between this move and the cast, so the query itself has to pick up the changed
  // transform.
  ball->transform().set_position({5, 20, 5});
  hit = physics().raycast({5, 30, 5}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->game_object, ball) << "moved by code, seen at once";
  hit = physics().raycast({25, 30, 7}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->game_object->name(), "Terrain");
  EXPECT_NEAR(hit->point.y, terrain->sample_height({25, 0, 7}), 1e-3f);
  EXPECT_GT(hit->normal.y, 0.5f);
}

}  // namespace
