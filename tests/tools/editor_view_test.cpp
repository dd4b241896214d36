// The editor's window, headless, worked with the pointer and keys: picking in the view,
// the hierarchy's order, folding and filter, quick keys, the palette, the handles with
// snapping, the camera, and playing the level from the editor and coming back.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene_writer.h"
#include "engine/prefs/preference_store.h"
#include "level/game_control.h"
#include "tools/editor_window_fixture.h"

namespace tools_test {
namespace {

using engine::GameObject;
using engine::Key;
using engine::PointerButton;
using engine::Vec2;
using engine::Vec3;

class EditorViewTest : public EditorWindowTest {
 public:
  // A new level as the editor opens one: the skeleton laid down, on gentle ground.
  void open_new_level() {
    open();
    setup().Reset();
    eng().scene().flush_destroyed();
    session.pick(nullptr);
    start_view();
  }
  std::vector<std::string> row_names() const {
    std::vector<std::string> out;
    for (const auto& r : view->hierarchy_rows())
      if (r.object) out.push_back(std::string(r.depth * 2, ' ') + r.object->name());
    return out;
  }
  // Presses `button` where the pointer is, moves the pointer to `to`, lets go.
  void drag_with(PointerButton button, Vec2 to) {
    input().device_pointer_button(button, true);
    frames(1);
    point(to);
    frames(1);
    input().device_pointer_button(button, false);
    frames(2);
  }
  // Looks straight down at a point from `height` metres.
  void look_down_at(Vec3 p, float height = 40) {
    view->camera().frame(p, height);
    view->camera().look(30, 89);
    frames(2);
  }
};

TEST_F(EditorViewTest, AClickPicksTheWholeCopyUnderThePointerAtAnySpeed) {
  open_hills();
  start_view();
  GameObject* pad = find("/EndPad");
  look_down_at(pad->transform().position(), 20);
  point(on_screen(pad->transform().position()));
  click();  // pressed and let go before one frame
  ASSERT_EQ(session.picked(), pad);
  frames(1);
  EXPECT_TRUE(shows("copy of templates/end_pad.json"));
  EXPECT_TRUE(shows("SnapToGround"));
  // Nothing under the pointer (the sky above the horizon): nothing picked.
  view->camera().look(30, 5);
  frames(2);
  point({600, 45});
  click();
  EXPECT_EQ(session.picked(), nullptr);
}

TEST_F(EditorViewTest, TheHierarchyPutsTheLevelFirstFoldsAndFilters) {
  open_new_level();
  const auto rows = row_names();
  ASSERT_FALSE(rows.empty());
  // The level's own objects first, its machinery after, the template holder last and folded.
  EXPECT_EQ(rows.front(), "LevelDesign");
  EXPECT_EQ(rows.back(), "Clone");
  EXPECT_LT(rows.size(), 30u);
  auto at = [&](const std::string& name) { return std::find(rows.begin(), rows.end(), name) - rows.begin(); };
  EXPECT_LT(at("EndPad"), at("_Game Setup"));
  EXPECT_LT(at("_Game Setup"), at("Clone"));
  EXPECT_NE(at("  Light1"), long(rows.size()));  // a holder of a few pieces starts unfolded
  // The holder unfolds with its arrow, and folds again.
  ASSERT_TRUE(click_at("hierarchy//Clone#fold")) << "no fold arrow";
  EXPECT_GT(row_names().size(), rows.size() + 5);
  ASSERT_TRUE(click_at("hierarchy//Clone#fold"));
  EXPECT_EQ(row_names(), rows);
  // The filter keeps the matches and the way to them, whatever is folded.
  ASSERT_TRUE(click_at("hierarchy/filter"));
  input().device_text("BULL");
  frames(2);
  EXPECT_EQ(row_names(), (std::vector<std::string>{"Clone", "  bullet"}));
  key(Key::Escape);
  EXPECT_EQ(row_names(), rows);
  // A row picks its object.
  ASSERT_TRUE(click_at("hierarchy//EndPad"));
  EXPECT_EQ(session.picked(), find("/EndPad"));
}

TEST_F(EditorViewTest, QuickTapsTurnOnceEachAndCtrlZTakesThemBack) {
  open_new_level();
  GameObject* player = find("/Player");
  session.pick(player);
  const float before = player->transform().euler_angles().y;
  for (int i = 0; i < 3; ++i) {
    input().device_key(Key::T, true);
    input().device_key(Key::T, false);
  }
  frames(6);
  const float turned = find("/Player")->transform().euler_angles().y;
  EXPECT_NEAR(std::fmod(turned - before + 360, 360), 45, 1e-3);
  for (int i = 0; i < 3; ++i) key(Key::Z, true);
  EXPECT_NEAR(find("/Player")->transform().euler_angles().y, before, 1e-3);
  EXPECT_TRUE(session.history().empty());
}

TEST_F(EditorViewTest, ThePalettePlacesPiecesOnTheGroundByAClickOrADrag) {
  open_new_level();
  look_down_at({60, 0, 120}, 60);
  ASSERT_TRUE(click_at("Enemy tank"));
  point(on_ground(60.3f, 120.4f));
  click();
  GameObject* enemy = find("/Enemy_Tanks/Enemy 1");
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(session.picked(), enemy);
  // On the grid, on the ground there.
  const Vec3 p = enemy->transform().position();
  EXPECT_EQ(p.x, 60);
  EXPECT_EQ(p.z, 120);
  EXPECT_NEAR(p.y, *session.ground_height(p), 1e-3);
  // A drag from the palette drops where it is let go.
  ASSERT_TRUE(point_at("Cog"));
  drag_to(on_ground(70, 110));
  GameObject* cog = find("/Cogs/Cog 1");
  ASSERT_NE(cog, nullptr);
  EXPECT_EQ(cog->transform().position().x, 70);
  // A level keeps three cogs.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(click_at("Cog"));
    point(on_ground(54.0f + 3 * float(i), 126));
    click();
  }
  EXPECT_EQ(find("/Cogs")->transform().child_count(), 3u);
  EXPECT_NE(view->status().find("keeps 3 cogs"), std::string::npos) << view->status();
  EXPECT_EQ(session.history().size(), 4u);
}

TEST_F(EditorViewTest, TheHandlesMoveAndTurnOnTheGridAndTheAngleStep) {
  open_new_level();
  GameObject* player = find("/Player");
  const Vec3 start = player->transform().position();
  session.pick(player);
  look_down_at(start, 40);
  view->camera().look(30, 55);
  frames(2);
  ASSERT_TRUE(console.execute("point-at-handle x").kind == engine::Console::Outcome::Ok);
  drag_to(current_pointer() + Vec2(60, 0));
  Vec3 moved = find("/Player")->transform().position();
  EXPECT_GT(moved.x, start.x + 1);
  EXPECT_EQ(moved.x, std::round(moved.x));  // on the 1 m grid
  EXPECT_EQ(moved.z, start.z);
  EXPECT_NEAR(moved.y, *session.ground_height(moved), 1e-3);  // kept on the ground
  EXPECT_EQ(session.history().size(), 1u);
  ASSERT_TRUE(console.execute("point-at-handle ring").kind == engine::Console::Outcome::Ok);
  drag_to(current_pointer() + Vec2(0, 40));
  const float heading = find("/Player")->transform().euler_angles().y;
  EXPECT_NEAR(std::fmod(heading + 0.001f, 15.0f), 0, 0.01) << heading;
  EXPECT_EQ(session.history().size(), 2u);
  key(Key::Z, true);
  key(Key::Z, true);
  EXPECT_EQ(find("/Player")->transform().position(), start);
}

TEST_F(EditorViewTest, TheCameraOrbitsPansZoomsAndFocuses) {
  open_new_level();
  engine::EditorCamera& cam = view->camera();
  const Vec2 middle(640, 360);
  point(middle);
  frames(1);
  const float yaw = cam.yaw, distance = cam.distance;
  const Vec3 pivot = cam.pivot;
  drag_with(PointerButton::Right, middle + Vec2(50, 0));
  EXPECT_NE(cam.yaw, yaw);
  drag_with(PointerButton::Middle, middle + Vec2(70, 20));
  EXPECT_NE(cam.pivot, pivot);
  input().device_scroll({0, 2});
  frames(1);
  EXPECT_LT(cam.distance, distance);
  session.pick(find("/EndPad"));
  key(Key::F);
  EXPECT_EQ(cam.pivot, find("/EndPad")->transform().position());
}

TEST_F(EditorViewTest, PlayRunsTheLevelAsEditedAndEscapeComesBackToTheEdits) {
  open_new_level();
  look_down_at({60, 0, 120}, 60);
  ASSERT_TRUE(click_at("Enemy tank"));
  point(on_ground(60, 120));
  click();
  ASSERT_NE(find("/Enemy_Tanks/Enemy 1"), nullptr);
  const std::size_t steps = session.history().size();
  eng().prefs().set_int("2Unlock", 1);
  key(Key::P, true);
  ASSERT_TRUE(session.playing());
  frames(120);
  // The level runs: its controller started and counts the enemy placed.
  auto* gc = find("/_Game Setup")->get_component<game::GameControl>();
  ASSERT_NE(gc, nullptr);
  EXPECT_EQ(gc->TotalEnemys, 1);
  EXPECT_FALSE(eng().scene().editing());
  // Editing words wait while the level plays.
  EXPECT_EQ(console.execute("delete Player").kind, engine::Console::Outcome::Bad);
  eng().prefs().set_int("2Unlock", 5);
  key(Key::Escape);
  ASSERT_FALSE(session.playing());
  EXPECT_TRUE(eng().scene().editing());
  EXPECT_NE(find("/Enemy_Tanks/Enemy 1"), nullptr);
  EXPECT_EQ(session.history().size(), steps);
  EXPECT_TRUE(session.dirty());
  // What play wrote to the store is gone again.
  EXPECT_EQ(eng().prefs().get_int("2Unlock"), 1);
  key(Key::Z, true);
  EXPECT_EQ(find("/Enemy_Tanks/Enemy 1"), nullptr);
}

}  // namespace
}  // namespace tools_test
