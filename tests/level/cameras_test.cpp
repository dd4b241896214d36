// The follow camera and the outro run that ends the level.
#include <gtest/gtest.h>

#include "engine/render/blur_effect.h"
#include "level/cameras.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

using Cameras = LevelTest;

TEST_F(Cameras, StartPoseDependsOnTheBuildIndex) {
  load_and_play();
  const std::pair<int, Vec3> cases[] = {{13, {70, 70, 70}}, {12, {100, 70, 70}}, {10, {150, 140, 120}}, {4, {100, 70, 50}}};
  for (auto [index, expected] : cases) {
    eng().scene().set_build_index(index);
    GameObject* cam = eng().scene().create_object("Camera " + std::to_string(index));
    auto* smooth = cam->add_component<game::SmoothCamera>();
    smooth->moveSpeed = 0;
    smooth->rotateSpeed = 0;
    frames(1);
    EXPECT_EQ(cam->transform().position(), expected) << index;
    EXPECT_TRUE(cam->transform().rotation() == Quat::euler(90, 0, 0));
  }
}

TEST_F(Cameras, WithoutATargetTheCameraStaysAndAFullShareSnapsToIt) {
  load_and_play();
  GameObject* cam = eng().scene().create_object("Loose camera");
  auto* smooth = cam->add_component<game::SmoothCamera>();
  frames(1);
  smooth->target.reset();
  const Vec3 start = cam->transform().position();
  run(1.0);
  EXPECT_EQ(cam->transform().position(), start);
  smooth->SetupCamera(&player()->transform());
  smooth->moveSpeed = 1000;  // moveSpeed x dt >= 1: on the target in one frame
  frames(1);
  EXPECT_EQ(cam->transform().position(), player()->transform().position());
}

TEST_F(Cameras, TheFollowCameraClosesInOnItsAnchor) {
  load_and_play();
  run(6.0);
  const Vec3 anchor = find_path("/Player/CameraAnchor")->transform().position();
  EXPECT_LT(Vec3::distance(find_path("/PlayerCamera")->transform().position(), anchor), 1.0f);
}

TEST_F(Cameras, ReachingTheEndPadRunsTheOutroAndShowsTheResults) {
  load_and_play();
  GameObject* pad = find_path("/EndPad");
  player()->transform().set_position(pad->transform().position() + Vec3(0, 1, 0));
  run(1.0);
  EXPECT_FALSE(player()->Active);
  GameObject* outro = pad->find_child("Camera");
  EXPECT_TRUE(outro->get_component<Camera>()->enabled());
  EXPECT_FALSE(find_path("/PlayerCamera")->active_in_hierarchy());
  run(4.0);
  EXPECT_TRUE(shown("/Canvas/Finish_Screen"));
  EXPECT_TRUE(outro->get_component<BlurEffect>()->enabled());
  EXPECT_TRUE(prefs().has_key("11Time"));
  EXPECT_EQ(prefs().get_int("1Unlock"), 2);
  EXPECT_EQ(ui()->UIStatus, "End");
}

}  // namespace
}  // namespace level_test
