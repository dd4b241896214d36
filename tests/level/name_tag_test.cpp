// Name tags read alike near and far: a bot's beside the camera and a player's across the map
// stand about as tall on the screen (the near one stood three times the far one's height).
#include <gtest/gtest.h>

#include "engine/render/camera.h"
#include "level/name_tag.h"
#include "level_fixture.h"

namespace level_test {
namespace {

// The tag's height on the screen, in pixels, for a line of text `metres` tall at its own size.
float height_on_screen(const engine::Camera& camera, const engine::Transform& tag, float metres) {
  const engine::Vec3 up = camera.transform().up() * (metres * 0.5f * tag.local_scale().y);
  return std::abs(camera.world_to_screen_point(tag.position() + up).y -
                  camera.world_to_screen_point(tag.position() - up).y);
}

TEST_F(LevelTest, NameTagsStandAboutAsTallOnTheScreenNearAndFar) {
  load_and_play();
  engine::GameObject* eye = eng().scene().create_object("Eye");
  auto* camera = eye->add_component<engine::Camera>();
  eye->transform().set_pose({0, 30, 0}, engine::Quat::identity());
  std::vector<engine::Transform*> tags;
  for (float away : {8.0f, 20.0f, 45.0f, 90.0f}) {
    engine::GameObject* tag = eng().scene().create_object("Tag");
    tag->transform().set_position({away * 0.1f, 30, away});
    game::show_name_tag(tag->transform(), *camera);
    EXPECT_EQ(tag->transform().rotation(), eye->transform().rotation()) << "it faces the camera";
    tags.push_back(&tag->transform());
  }
  const float near = height_on_screen(*camera, *tags.front(), 0.7f);
  for (const engine::Transform* t : tags) {
    const float h = height_on_screen(*camera, *t, 0.7f);
    EXPECT_NEAR(h / near, 1.0f, 0.1f) << "a tag " << t->position().z << " m away is " << h << " pixels tall";
  }
  // Right beside the camera it is drawn smaller still, and across the largest map no smaller.
  engine::Transform& beside = eng().scene().create_object("Beside")->transform();
  beside.set_position({0, 30, 2});
  game::show_name_tag(beside, *camera);
  EXPECT_GT(height_on_screen(*camera, beside, 0.7f), near);
  EXPECT_LT(height_on_screen(*camera, beside, 0.7f), 4 * near);
}

}  // namespace
}  // namespace level_test
