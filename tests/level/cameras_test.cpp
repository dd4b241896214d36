// The follow camera and the outro run that ends the level.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/render/blur_effect.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/terrain.h"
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

// The anchor is taken as if the tank stood level on its heading: the view keeps the horizon
// level on slopes and when a wreck rolls over.
TEST_F(Cameras, TheFollowCameraClosesInOnItsAnchorHeldLevel) {
  load_and_play();
  run(6.0);
  const Transform& tank = find_path("/Player")->transform();
  const Transform& anchor = find_path("/Player/CameraAnchor")->transform();
  auto level_anchor = [&] {
    const Quat heading = Quat::look_rotation(Vec3(tank.forward().x, 0, tank.forward().z).normalized());
    return std::pair{tank.position() + heading * anchor.local_position(), heading * anchor.local_rotation()};
  };
  const Transform& camera = find_path("/PlayerCamera")->transform();
  EXPECT_LT(Vec3::distance(camera.position(), level_anchor().first), 1.0f);
  // Rolled onto its side, the tank does not roll the view.
  player()->Dying = true;  // no hazard checks: the tank is held where it is put
  auto* rb = find_path("/Player")->get_component<Rigidbody>();
  rb->set_is_kinematic(true);
  find_path("/Player")->transform().set_rotation(tank.rotation() * Quat::euler(0, 0, 120));
  run(3.0);
  EXPECT_LT(Vec3::distance(camera.position(), level_anchor().first), 1.0f);
  EXPECT_NEAR(camera.right().y, 0, 0.05f) << "the horizon stays level";
  EXPECT_GT(camera.up().y, 0.8f);
}

// The end pad stands clear of the slope all round: its rim's top is above the ground
// everywhere under it, on every level.
TEST_F(Cameras, TheEndPadStandsClearOfTheGroundOnEveryLevel) {
  for (const char* level : {"1-Hills", "2-Valley", "3-Canyon", "4-Lakes", "5-Ridge", "6-Mountains", "7-Snowy",
                            "8-Marsh", "9-Forest", "10-Desert"}) {
    load(level);
    GameObject* pad = find_path("/EndPad");
    const auto* rim = pad->find_child("Rim")->get_component<MeshRenderer>();
    const Transform& at = pad->find_child("Rim")->transform();
    const float rim_top = at.transform_point({0, rim->mesh->bounds().max.y, 0}).y;
    const float radius = rim->mesh->bounds().max.x;
    const auto* terrain = eng().scenes().active().find_components<Terrain>(true).front();
    float highest = -1e9f, lowest = 1e9f;
    for (int k = 0; k < 48; ++k)
      for (float r : {0.0f, radius * 0.5f, radius}) {
        const float a = float(k) / 48 * 6.2831853f;
        const float g = terrain->sample_height(at.position() + Vec3(std::cos(a) * r, 0, std::sin(a) * r));
        highest = std::max(highest, g);
        lowest = std::min(lowest, g);
      }
    EXPECT_GT(rim_top, highest + 0.1f) << level << ": the rim sinks into the slope";
    EXPECT_LT(at.transform_point({0, rim->mesh->bounds().min.y, 0}).y, lowest) << level << ": a gap under the rim";
  }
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
  // Parked on the pad: the hull's bottom rests on the pad's top, through the whole outro.
  auto* hull = find_path("/Player")->get_component<BoxCollider>();
  auto* top = pad->find_child("Top")->get_component<MeshRenderer>();
  const float pad_top = pad->find_child("Top")->transform().transform_point({0, top->mesh->bounds().max.y, 0}).y;
  for (int n = 0; n < 4; ++n) {
    const Vec3 bottom = find_path("/Player/NewTank")->transform().transform_point(hull->center() - Vec3(0, hull->size().y * 0.5f, 0));
    EXPECT_NEAR(bottom.y, pad_top, 0.1f) << "after " << n << " s of the outro";
    run(1.0);
  }
  EXPECT_TRUE(shown("/Canvas/Finish_Screen"));
  EXPECT_TRUE(outro->get_component<BlurEffect>()->enabled());
  EXPECT_TRUE(prefs().has_key("11Time"));
  EXPECT_EQ(prefs().get_int("1Unlock"), 2);
  EXPECT_EQ(ui()->UIStatus, "End");
}

}  // namespace
}  // namespace level_test
