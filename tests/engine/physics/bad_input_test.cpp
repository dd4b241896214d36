// Bad input: a log line naming the object and field, a clamped or ignored value, and
// never a number that is not finite in the world.
#include <gtest/gtest.h>

#include <limits>

#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

// NaN compares false with every number, so a plain test such as "size <= 0" does not catch it;
// these tests feed it in to prove that it is checked for by itself.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class BadInput : public PhysicsTest {
 protected:
  // Looks at the pose and both velocities, since a bad value in one of them can reach the others
  // in a later step.
  bool all_finite(GameObject* o) {
    return o->transform().position().is_finite() && o->transform().rotation().is_finite() &&
           body(o).velocity().is_finite() && body(o).angular_velocity().is_finite();
  }
};

TEST_F(BadInput, ColliderSizesOfZeroOrLessAreClampedAndLogged) {
  GameObject* o = make("Crate");
  auto* box = o->add_component<BoxCollider>();
  // Each component is repaired on its own: 0 becomes 0.001, -2 loses its sign and becomes 2, and
  // NaN becomes 1.
  box->set_size({0, -2, kNaN});
  EXPECT_TRUE(log.has_error_containing("BoxCollider on Crate: size"));
  EXPECT_EQ(box->size(), Vec3(0.001f, 2, 1));
  auto* ball = o->add_component<SphereCollider>();
  ball->set_radius(-0.5f);
  EXPECT_FLOAT_EQ(ball->radius(), 0.5f);
  // Infinity is ignored, so the 0.5 left by the call before it stays.
  ball->set_radius(kInf);
  EXPECT_FLOAT_EQ(ball->radius(), 0.5f);
  EXPECT_TRUE(log.has_error_containing("SphereCollider on Crate: radius"));
  auto* field = o->add_component<HeightFieldCollider>();
  field->set_resolution(3);
  // One of the heights is NaN; the two steps after it run the simulation with the field in place.
  field->set_heights({0, 0.5f, kNaN, 2.0f});
  steps(2);
  EXPECT_TRUE(log.has_error_containing("HeightFieldCollider on Crate: heights"));
}

TEST_F(BadInput, ForcesAndVelocitiesThatAreNotFiniteAreIgnoredAndLoggedOnce) {
  GameObject* tank = box_body("Tank", {0, 5, 0});
  // The same bad calls are made ten times so that the count below can tell one log line for each
  // call from one line in all.
  for (int i = 0; i < 10; ++i) {
    body(tank).add_force({kNaN, 0, 0});
    body(tank).add_torque({0, kInf, 0}, ForceMode::Impulse);
    body(tank).add_explosion_force(kNaN, {0, 0, 0}, 10);
    body(tank).set_velocity({0, kNaN, 0});
    steps(1);
  }
  EXPECT_TRUE(all_finite(tank));
  int force_lines = 0;
  // Adds 1 for a line that holds the text and 0 otherwise. "add_explosion_force" does not contain
  // "add_force", so the blast's line is not counted.
  for (const auto& line : log.errors()) force_lines += line.find("add_force") != std::string::npos;
  EXPECT_EQ(force_lines, 1);
  EXPECT_TRUE(log.has_error_containing("Rigidbody on Tank: velocity"));
  EXPECT_TRUE(log.has_error_containing("Rigidbody on Tank: add_explosion_force"));
  body(tank).set_mass(kNaN);
  // A negative mass ends at the minimum of 0.001, unlike a negative collider size, which loses its
  // sign.
  body(tank).set_mass(-3);
  EXPECT_FLOAT_EQ(body(tank).mass(), 0.001f);
  EXPECT_TRUE(log.has_error_containing("Rigidbody on Tank: mass"));
}

TEST_F(BadInput, APoseThatIsNotFiniteIsPutBackAtTheLastGoodOne) {
  ground();
  GameObject* tank = box_body("Tank", {2, 0.5f, 1});
  // Lets the tank settle, so that the pose it is put back to barely changes in the next step and
  // 0.01 is a fair tolerance.
  steps(20);
  const Vec3 good = tank->transform().position();
  tank->transform().set_position({kNaN, 0, 0});
  steps(1);
  EXPECT_LT((tank->transform().position() - good).length(), 0.01f);
  // Breaks the rotation after the position. The count below covers both, so this second fault on
  // the same body must not add a line.
  tank->transform().set_rotation(Quat(kNaN, 0, 0, 1));
  steps(5);
  EXPECT_TRUE(all_finite(tank));
  int lines = 0;
  for (const auto& line : log.errors()) lines += line.find("Rigidbody on Tank") != std::string::npos;
  EXPECT_EQ(lines, 1) << "logged once";
}

TEST_F(BadInput, ABodyThrownBeyondReasonIsPutBack) {
  GameObject* tank = box_body("Tank", {0, 5, 0});
  steps(2);
  // 3e38 is still a finite float, the largest being about 3.4e38, so a check of the argument lets
  // it pass. Its square overflows, so the trouble has to be caught after the simulation has run.
  body(tank).add_force({3e38f, 3e38f, 0}, ForceMode::VelocityChange);
  steps(3);
  EXPECT_TRUE(all_finite(tank));
  EXPECT_LT(tank->transform().position().length(), 10.0f);
  EXPECT_TRUE(log.has_error_containing("Rigidbody on Tank: the simulation"));
}

TEST_F(BadInput, RaysWithBrokenArgumentsHitNothing) {
  ground();
  EXPECT_FALSE(physics().raycast({kNaN, 1, 0}, {0, -1, 0}));
  EXPECT_FALSE(physics().raycast({0, 1, 0}, {0, 0, 0}));
  // The third broken ray: after a NaN origin and a direction of zero length comes a NaN distance.
  // Each one logs a line, which makes the three counted below.
  EXPECT_FALSE(physics().raycast({0, 1, 0}, {0, -1, 0}, kNaN));
  EXPECT_EQ(log.errors().size(), 3u);
  // A sound ray does hit the ground, so the misses above come from their arguments and not from an
  // empty world.
  EXPECT_TRUE(physics().raycast({0, 1, 0}, {0, -1, 0}));
}

TEST_F(BadInput, SettingsOutOfRangeAreRefused) {
  auto* s = make("_Settings")->add_component<PhysicsSettings>();
  s->set_gravity({0, kNaN, 0});
  // Layer 40 is out of range and 1.5 is not a whole number, so those two pairs are refused while
  // (4, 5) still takes effect. With the gravity that makes three log lines.
  s->set_ignored_layer_pairs({Vec2(3, 40), Vec2(1.5f, 2), Vec2(4, 5)});
  EXPECT_EQ(physics().gravity(), Vec3(0, -9.81f, 0));
  EXPECT_FALSE(physics().layers_collide(4, 5));
  // Shows that the 40 was dropped and not clamped down to 31.
  EXPECT_TRUE(physics().layers_collide(3, 31));
  EXPECT_EQ(log.errors().size(), 3u);
  auto* rb = box_body("Tank", {0, 0, 0})->get_component<Rigidbody>();
  // 1 | 42 is 43; the unknown bit 1 is dropped and the rest of the mask is kept.
  rb->set_constraints(1 | 42);
  EXPECT_EQ(rb->constraints(), 42);
  // 7 names no mode, so the body ends up with Discrete.
  rb->set_collision_detection(CollisionDetection(7));
  EXPECT_EQ(rb->collision_detection(), CollisionDetection::Discrete);
}

}  // namespace
