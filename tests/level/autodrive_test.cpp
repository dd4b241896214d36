// The scripted driver behind the console's "drive": it drives a tank in play through the input
// axes, and says so when there is no tank in play to drive.
#include <gtest/gtest.h>

#include "level/autodrive.h"
#include "level_fixture.h"

namespace level_test {
namespace {

TEST_F(LevelTest, TheDriverDrivesOnlyATankInPlay) {
  load();  // the loading screen: the tank is not in play yet
  ASSERT_FALSE(player()->Active);
  engine::GameObject& tank = player()->game_object();
  const double before = eng().clock().time();
  game::DriveOutcome d = game::drive_tank_to(eng(), tank, tank.transform().position() + engine::Vec3(0, 0, 40), 1.5f, 60);
  EXPECT_TRUE(d.not_in_play);
  EXPECT_FALSE(d.arrived || d.taken_over || d.destroyed) << "nothing to report as done";
  EXPECT_NEAR(d.distance_left, 40, 0.01);
  EXPECT_EQ(eng().clock().time(), before) << "no frame was run";

  load_and_play();
  engine::Transform& t = player()->transform();
  const engine::Vec3 ahead = t.position() + engine::Vec3(t.forward().x, 0, t.forward().z).normalized() * 12;
  d = game::drive_tank_to(eng(), player()->game_object(), ahead, 1.5f, 30);
  EXPECT_FALSE(d.not_in_play);
  EXPECT_TRUE(d.arrived) << d.distance_left << " m short";
}

}  // namespace
}  // namespace level_test
