// The player's tank: firing, steering by keyboard and joystick, and the hazards that
// destroy it.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

// Gravity and collisions move the tank unless a test calls hold_still(), so the driving test
// leaves it out and the firing, turning and tipping tests use it. Times convert to physics steps
// of 0.02 s: run(0.2) is about 10 steps.
class PlayerTank : public LevelTest {
 protected:
  // Counts shells that exist now, not shots fired, so a test that adds up shots needs the earlier
  // shells to survive.
  int shells() { return int(eng().scene().find_all_with_tag("bullet").size()); }
  // Holds the tank in place so that only the code under test turns or tips it.
  void hold_still() { player()->rb->set_is_kinematic(true); }
  // In degrees, and it wraps: a turn from 359 to 1 subtracts to -358, which wrap_degrees brings
  // back to 2.
  float yaw() { return player()->transform().euler_angles().y; }
  void clear_axes() {
    for (const char* a : {"Vertical", "Horizontal", "shoot", "H", "V"}) input().set_axis_override(a, 0);
  }
};

TEST_F(PlayerTank, HoldingFireShootsOnceTheNextShotNeedsARelease) {
  load_and_play();
  clear_axes();
  hold_still();
  player()->transform().set_position({100, 150, 100});  // high up: the shells stay in the air
  input().set_axis_override("shoot", 1);
  // About 50 steps, far more than the 10-step cooldown, so only the held button can be stopping a
  // second shell.
  run(1.0);
  EXPECT_EQ(shells(), 1);
  input().set_axis_override("shoot", 0);
  run(0.1);
  input().set_axis_override("shoot", 1);
  run(0.1);
  EXPECT_EQ(shells(), 2);
  // The on-screen fire button does not wait for a release, only for the cooldown.
  input().set_axis_override("shoot", 0);
  // About 15 steps, enough to outlast the cooldown of the previous shot.
  run(0.3);
  ui()->Shoot();
  EXPECT_EQ(shells(), 3);
  // No frame runs between the two calls, so the cooldown has had no step in which to count down.
  ui()->Shoot();
  EXPECT_EQ(shells(), 3) << "10 physics steps between shots";
}

TEST_F(PlayerTank, ABarrelAgainstAWallDoesNotFire) {
  load_and_play();
  game::Player& tank = *player();
  hold_still();
  const Transform& barrel = tank.barrel->transform();
  GameObject* wall = eng().scene().create_object("Wall");
  wall->transform().set_pose(barrel.position() + barrel.transform_direction(Vec3::left()) * 1.6f, tank.transform().rotation());
  wall->add_component<BoxCollider>()->set_size({6, 6, 0.5f});
  run(0.1);
  tank.Shoot();
  EXPECT_EQ(shells(), 0);
  // A refused shot must not start the cooldown: only 0.1 s passes before the next try, about 5 of
  // the 10 steps.
  EXPECT_EQ(tank.ShootCooldown, 0);
  wall->transform().set_position(wall->transform().position() + barrel.transform_direction(Vec3::left()) * 3.0f);
  run(0.1);
  tank.Shoot();
  EXPECT_EQ(shells(), 1) << "2 units of room are enough";
}

TEST_F(PlayerTank, KeyboardAxesCountOnlyAtExactlyOneAndComeFirst) {
  load_and_play();
  game::Player& tank = *player();
  clear_axes();
  const Vec3 start = tank.transform().position();
  input().set_axis_override("Vertical", 0.99f);
  run(1.0);
  EXPECT_LT(Vec3::distance(tank.transform().position(), start), 0.3f) << "0.99 is no key press";
  // Forward on the keyboard wins over the joystick pulled back.
  input().set_axis_override("Vertical", 1);
  input().set_axis_override("V", -1);
  run(1.0);
  const Vec3 moved = tank.transform().position() - start;
  // Measured along the tank's own forward, so obeying the joystick would give a negative distance.
  EXPECT_GT(Vec3::dot(moved, tank.transform().forward()), 2.0f);
}

TEST_F(PlayerTank, TheJoystickTurnsFromADeflectionOfPointTwo) {
  load_and_play();
  hold_still();
  clear_axes();
  const float before = yaw();
  input().set_axis_override("H", 0.19f);
  run(0.5);
  EXPECT_NEAR(yaw(), before, 1e-3f);
  input().set_axis_override("H", 0.2f);
  run(0.2);  // 10 steps of 0.2 x the turn speed
  const float turned = wrap_degrees(yaw() - before);
  // Expects 2 x rotatespeed; the tolerance equals four steps' worth of turning at 0.2.
  EXPECT_NEAR(turned, 10 * 0.2f * player()->rotatespeed, 0.8f * player()->rotatespeed);
  // Keyboard and joystick turns add up in one step.
  eng().clock().set_virtual_step(Clock::kPhysicsStep);
  // From here one frame is one physics step, so the next frame's turn is exactly one step: 1 from
  // the keyboard plus 1 from the joystick.
  frames(1);
  const float mid = yaw();
  input().set_axis_override("Horizontal", 1);
  input().set_axis_override("H", 1);
  frames(1);
  EXPECT_NEAR(wrap_degrees(yaw() - mid), 2 * player()->rotatespeed, 0.05f);
}

// Angles above 180 are tilts the other way: 300 is -60 and survives, 299 is -61 and does not.
TEST_F(PlayerTank, TippingPastEightyNineDegreesDestroysTheTank) {
  struct Case {
    Vec3 euler;
    bool destroyed;
  } cases[] = {{{89.5f, 0, 0}, true}, {{300, 0, 0}, false}, {{299, 0, 0}, true}, {{88.5f, 0, 0}, false}, {{0, 0, 120}, true}, {{0, 0, 310}, false}};
  for (const auto& c : cases) {
    // Reloads for each case, so a tank destroyed by one does not carry over into the next.
    load_and_play();
    hold_still();
    player()->transform().set_euler_angles(c.euler);
    run(0.05);
    EXPECT_EQ(player()->Dying, c.destroyed) << to_string(c.euler);
  }
}

TEST_F(PlayerTank, FallingOffTheMapExplodesOnce) {
  load_and_play();
  hold_still();
  player()->transform().set_position({100, -20, 100});
  // Shorter than the 4 s respawn wait, so the tank is still dying when checked.
  run(1.0);
  EXPECT_TRUE(player()->Dying);
  EXPECT_EQ(gc()->lives, 2) << "one death, however many steps it stays down";
}

TEST_F(PlayerTank, AShellHitDestroysTheTankAndTheShell) {
  load_and_play();
  game::Player& tank = *player();
  GameObject* shell = instantiate(*gc()->BulletClone, tank.transform().position() + Vec3(0, 0.8f, 0), Quat::identity());
  // Taken while the shell exists; afterwards the handle tests false, whereas the raw pointer would
  // dangle.
  Handle<GameObject> shell_handle(shell);
  run(0.1);
  EXPECT_TRUE(tank.Dying);
  EXPECT_FALSE(tank.Active);
  EXPECT_EQ(gc()->lives, 2);
  EXPECT_FALSE(shell_handle) << "the tank destroys the shell that hit it";
}

}  // namespace
}  // namespace level_test
