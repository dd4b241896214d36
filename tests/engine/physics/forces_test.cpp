// Forces: the four modes, constant forces, forces at a point and explosion forces.
#include <gtest/gtest.h>

#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

class Forces : public PhysicsTest {
 protected:
  // The base class is built first, so the physics is there to be set. Without gravity, the forces
  // under test are what changes a velocity.
  Forces() { physics().set_gravity(Vec3::zero()); }

  // A free body of 2 kg at rest, already in the world, away from the others.
  Rigidbody& still_body() { return still_body({float(count_) * 5, 10, 0}); }
  // The overload above spaces bodies 5 m apart along x by the count so far: 0, 5, 10. Here the
  // count goes up, which also gives each body its own name.
  Rigidbody& still_body(Vec3 position) {
    GameObject* o = box_body("Body" + std::to_string(++count_), position, {1, 1, 1}, 2);
    Rigidbody& rb = body(o);
    // Without this, spin would fade from step to step and the angular checks would be off.
    rb.set_angular_drag(0);
    // Puts the body into the world before a test pushes it.
    steps(1);
    return rb;
  }

 private:
  int count_ = 0;
};

TEST_F(Forces, EachModeChangesVelocityByItsRuleInOneStep) {
  const Vec3 f(3, -4, 10);
  // With these numbers Force gives (0.03, -0.04, 0.1), Impulse (1.5, -2, 5), Acceleration (0.06,
  // -0.08, 0.2), and VelocityChange gives f itself: two modes divide by the mass and two multiply
  // by the step.
  const float mass = 2, step = 0.02f;
  struct Case {
    ForceMode mode;
    Vec3 expected;
  } cases[] = {
      {ForceMode::Force, f / mass * step},
      {ForceMode::Impulse, f / mass},
      {ForceMode::Acceleration, f * step},
      {ForceMode::VelocityChange, f},
  };
  for (const Case& c : cases) {
    Rigidbody& rb = still_body();
    rb.add_force(f, c.mode);
    EXPECT_EQ(rb.velocity(), Vec3::zero()) << "applied by the step, not at once";
    steps(1);
    const Vec3 v = rb.velocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-4f) << int(c.mode);
    EXPECT_NEAR(v.y, c.expected.y, 1e-4f) << int(c.mode);
    EXPECT_NEAR(v.z, c.expected.z, 1e-4f) << int(c.mode);
    // No new force is given, so a velocity that changed here would mean the first was applied
    // twice.
    steps(1);
    EXPECT_EQ(rb.velocity(), v) << "a force lasts one step";
  }
}

TEST_F(Forces, ACopyMadeThisFrameTakesItsPushInTheNextStep) {
  Scene templates(&eng(), "Templates", false);  // where templates live: never running
  GameObject* prototype = templates.create_object("Shell");
  prototype->add_component<BoxCollider>()->set_size({0.2f, 0.2f, 0.4f});
  auto* rb = prototype->add_component<Rigidbody>();
  rb->set_mass(0.5f);
  rb->set_collision_detection(CollisionDetection::Continuous);
  GameObject* shell = scene().instantiate(*prototype, {0, 10, 0}, Quat::identity());
  ASSERT_TRUE(shell->active_in_hierarchy());
  // Pushed before the copy has been through any step, so the force must be kept until its body is
  // in the world.
  body(shell).add_force({0, 0, 1500});
  steps(1);
  EXPECT_NEAR(body(shell).velocity().z, 1500 / 0.5f * 0.02f, 1e-2f);
  EXPECT_EQ(body(shell).collision_detection(), CollisionDetection::Continuous) << "fields copied";
  // 1500 N on 0.5 kg for 0.02 s gives 60 m/s, and the position already moves by that new speed in
  // the same step: 1.2 m.
  EXPECT_NEAR(shell->transform().position().z, 60 * 0.02f, 1e-3f);
}

TEST_F(Forces, DragSlowsByItsFactorEachStep) {
  Rigidbody& rb = still_body();
  rb.set_drag(2);
  rb.set_velocity({10, 0, 0});
  steps(1);
  // The speed is divided by 1 + drag * step, here 10 / 1.04, or about 9.615.
  EXPECT_NEAR(rb.velocity().x, 10 / (1 + 2 * 0.02f), 1e-3f);
}

TEST_F(Forces, ConstantForcePushesEveryStepInWorldAndOwnAxes) {
  GameObject* tank = box_body("Tank", {0, 10, 0}, {1, 1, 1}, 4);
  tank->transform().set_rotation(Quat::euler(0, 90, 0));  // its forward is world +x
  auto* push = tank->add_component<ConstantForce>();
  push->set_relative_force({0, 0, 8});
  push->set_force({0, -4, 0});
  steps(10);
  const Vec3 v = body(tank).velocity();
  // 8 N on 4 kg is 2 m/s², which over ten steps makes 0.4 m/s along world x, the tank's own
  // forward. The world force gives -0.2 on y whatever the rotation.
  EXPECT_NEAR(v.x, 8.0f / 4 * 0.02f * 10, 1e-3f);
  EXPECT_NEAR(v.y, -4.0f / 4 * 0.02f * 10, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
  // The component pushes in each step until its forces are zero; after that the velocity must stay
  // exactly as it was.
  push->set_relative_force(Vec3::zero());
  push->set_force(Vec3::zero());
  steps(5);
  EXPECT_EQ(body(tank).velocity(), v);
}

TEST_F(Forces, RelativeForceAndTorqueUseTheBodysAxes) {
  Rigidbody& rb = still_body();
  // This yaw turns the body's own +z to world -x and its own +x to world +z, which gives the signs
  // expected below.
  rb.transform().set_rotation(Quat::euler(0, -90, 0));
  rb.add_relative_force({0, 0, 2}, ForceMode::VelocityChange);
  rb.add_relative_torque({1, 0, 0}, ForceMode::VelocityChange);
  steps(1);
  EXPECT_EQ(rb.velocity(), Vec3(-2, 0, 0));
  const Vec3 w = rb.angular_velocity();
  EXPECT_NEAR(w.z, 1.0f, 1e-4f);
  EXPECT_NEAR(w.x, 0.0f, 1e-4f);
}

TEST_F(Forces, ForceOffCentreAlsoSpins) {
  Rigidbody& rb = still_body();
  rb.add_force_at_position({0, 0, 1}, rb.world_center_of_mass() + Vec3(0.5f, 0, 0), ForceMode::Impulse);
  steps(1);
  // An impulse of 1 on 2 kg gives 0.5 m/s, the same as a push through the centre; the offset adds
  // spin and takes nothing from the speed.
  EXPECT_NEAR(rb.velocity().z, 0.5f, 1e-4f);
  EXPECT_GT(std::fabs(rb.angular_velocity().y), 0.1f);
}

TEST_F(Forces, ExplosionPushesAwayWithLinearFalloffAndNothingBeyondItsRadius) {
  const Vec3 centre(0, 10, 0);
  const float strength = 100, radius = 10;
  struct Case {
    Vec3 position;
    float distance;  // from the centre to the body's nearest point
  } cases[] = {
      {{2.5f, 10, 0}, 2.0f},
      {{0, 10, -6.5f}, 6.0f},
      {{0, 19.5f, 0}, 9.0f},
      {{11, 10, 0}, 10.5f},
  };
  for (const Case& c : cases) {
    Rigidbody& rb = still_body(c.position);
    rb.add_explosion_force(strength, centre, radius, 0, ForceMode::Impulse);
    steps(1);
    // At distance 2 that is 100 * (1 - 0.2) / 2 = 40 m/s, at 6 it is 20 and at 9 it is 5.
    const float expected = c.distance < radius ? strength * (1 - c.distance / radius) / 2 : 0;
    EXPECT_NEAR(rb.velocity().length(), expected, 1e-2f) << to_string(c.position);
    // A body that was not pushed has no direction to compare.
    if (expected > 0) {
      const Vec3 away = (c.position - centre).normalized();
      EXPECT_NEAR(Vec3::dot(rb.velocity().normalized(), away), 1.0f, 1e-4f) << "along the line from the centre";
    }
  }
}

TEST_F(Forces, ExplosionActsAtTheNearestPointAndCanLift) {
  Rigidbody& rb = still_body({3, 10, 0});
  // The blast starts below and beside the box, whose nearest point is the edge at (2.5, 9.5, 0).
  // The push there does not pass through the centre, so the box also spins.
  rb.add_explosion_force(50, {0, 9.0f, 0}, 0, 0, ForceMode::Impulse);
  Rigidbody& lifted = still_body({-3, 10, 0});
  // Level with the body, so without the upwards modifier of 2 the push would run along x alone.
  lifted.add_explosion_force(50, {-6, 10, 0}, 0, 2.0f, ForceMode::Impulse);
  steps(1);
  EXPECT_GT(rb.angular_velocity().length(), 0.1f) << "a blast below the edge spins the body";
  // With radius 0 there is no falloff: 50 / 2 kg is 25 m/s.
  EXPECT_NEAR(rb.velocity().length(), 25.0f, 0.05f) << "radius 0: full force at any distance";
  EXPECT_GT(lifted.velocity().y, 5.0f) << "the upwards modifier throws it up";
  EXPECT_GT(lifted.velocity().x, 0.0f);
}

}  // namespace
