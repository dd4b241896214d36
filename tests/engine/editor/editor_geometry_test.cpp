// The editor's handles and camera: which handle lies under the pointer, drags along an
// axis, over the ground and about the vertical with grid and angle snapping, and the
// camera's documented directions.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/editor/editor_camera.h"
#include "engine/editor/gizmo.h"
#include "engine/render/camera.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "support/engine_fixture.h"

namespace {

using engine::Vec3;
using namespace engine::editor;

class EditorGeometryTest : public testing_support::EngineTest {
 protected:
  EditorGeometryTest() {
    engine::register_render_classes();
    camera = make("Camera")->add_component<engine::Camera>();
    view.pivot = {50, 0, 50};
    view.distance = 30;
    view.look(30, 50);
    view.apply(camera->transform());
  }
  // The ray under a point of the screen from the top-left, as the editor takes it.
  engine::Ray ray_at(engine::Vec2 top_left) {
    return engine::screen_ray(*camera, {top_left.x, float(engine::Screen::of(eng()).height()) - top_left.y});
  }
  engine::Camera* camera = nullptr;
  engine::EditorCamera view;
};

TEST_F(EditorGeometryTest, TheCameraLooksWhereItsWordsSay) {
  engine::EditorCamera c;
  c.look(90, 40);
  // Heading 90 looks along +x; a positive pitch looks down.
  EXPECT_GT(c.forward().x, 0.7f);
  EXPECT_LT(c.forward().y, -0.6f);
  c.look(45, -40);
  EXPECT_GT(c.forward().y, 0.6f);  // a negative pitch looks at the sky
  c.pivot = {10, 0, 10};
  c.distance = 20;
  c.zoom(2);
  EXPECT_NEAR(c.distance, 20 * 0.85f * 0.85f, 1e-3);
  EXPECT_NEAR((c.position() - c.pivot).length(), c.distance, 1e-3);
  c.zoom(-100);
  EXPECT_EQ(c.distance, engine::EditorCamera::kMaxDistance);
  c.focus({1, 2, 3}, 2);
  EXPECT_EQ(c.pivot, Vec3(1, 2, 3));
}

TEST_F(EditorGeometryTest, EachHandleIsFoundUnderThePointer) {
  const GizmoShape s = gizmo_shape(*camera, {50, 0, 50}, float(engine::Screen::of(eng()).height()));
  ASSERT_TRUE(s.visible);
  auto along = [&](engine::Vec2 tip) { return s.centre + (tip - s.centre) * 0.7f; };
  EXPECT_EQ(gizmo_hit(s, s.centre), GizmoPart::MoveGround);
  EXPECT_EQ(gizmo_hit(s, along(s.tip_x)), GizmoPart::MoveX);
  EXPECT_EQ(gizmo_hit(s, along(s.tip_z)), GizmoPart::MoveZ);
  EXPECT_EQ(gizmo_hit(s, s.ring[s.ring.size() / 4]), GizmoPart::Rotate);
  EXPECT_EQ(gizmo_hit(s, s.centre + engine::Vec2(300, 300)), GizmoPart::None);
}

TEST_F(EditorGeometryTest, DragsSnapToTheGridAndTheGround) {
  const GizmoShape s = gizmo_shape(*camera, {50, 0, 50}, float(engine::Screen::of(eng()).height()));
  Snapping snapping;
  snapping.grid_step = 2;
  auto ground = [](Vec3 p) -> std::optional<float> { return 0.5f * p.x; };
  GizmoDrag drag;
  ASSERT_TRUE(drag.start(GizmoPart::MoveX, {50, 0, 50}, engine::Quat::identity(), ray_at(s.centre)));
  const Vec3 moved = drag.position(ray_at(s.tip_x), snapping, ground);
  // Along x only, onto the grid, and onto the ground there.
  EXPECT_GT(moved.x, 51.0f);
  EXPECT_FLOAT_EQ(std::fmod(moved.x, 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(moved.z, 50);
  EXPECT_FLOAT_EQ(moved.y, 0.5f * moved.x);
  snapping.grid = false;
  snapping.ground = false;
  const Vec3 free = drag.position(ray_at(s.tip_x + engine::Vec2(3, 0)), snapping, ground);
  EXPECT_NE(std::fmod(free.x, 2.0f), 0.0f);
  EXPECT_FLOAT_EQ(free.y, 0);
  // Over the ground: x and z follow the pointer.
  ASSERT_TRUE(drag.start(GizmoPart::MoveGround, {50, 0, 50}, engine::Quat::identity(), ray_at(s.centre)));
  const Vec3 over = drag.position(ray_at(s.centre + engine::Vec2(40, -40)), snapping, ground);
  EXPECT_GT(over.x, 50);
  EXPECT_GT(over.z, 50);
}

TEST_F(EditorGeometryTest, TheRingTurnsOntoTheAngleStep) {
  const GizmoShape s = gizmo_shape(*camera, {50, 0, 50}, float(engine::Screen::of(eng()).height()));
  Snapping snapping;
  GizmoDrag drag;
  const engine::Quat start = engine::Quat::euler(0, 7, 0);
  ASSERT_TRUE(drag.start(GizmoPart::Rotate, {50, 0, 50}, start, ray_at(s.ring[0])));
  const float heading = drag.rotation(ray_at(s.ring[s.ring.size() / 8]), snapping).euler_angles().y;
  // A turn of about 45° clockwise seen from above, landing on a multiple of 15°.
  EXPECT_NEAR(std::fmod(heading, 15.0f), 0.0f, 1e-3);
  EXPECT_NEAR(heading, 45, 8);
  EXPECT_FLOAT_EQ(snap(7.4f, 0.5f), 7.5f);
  EXPECT_FLOAT_EQ(snap(7.4f, 0), 7.4f);
}

}  // namespace
