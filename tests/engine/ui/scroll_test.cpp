// Scroll views: wheel, drag (with a drag that starts on a button taking over from its
// click), elastic ends, inertia, and the scrollbar both following and driving.
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/scroll_rect.h"
#include "engine/ui/scrollbar.h"
#include "engine/render/overlay.h"
#include "ui_fixture.h"

using namespace engine;

namespace {

class Scrolling : public ui_test::UiTest {
 protected:
  Scrolling() {
    view = ui::make_scroll_view(*canvas_object, "Leaderboard", false, true);
    ui::place_at(view->game_object(), {0.5f, 0.5f}, {0, 0}, {400, 308});  // a 300-high viewport
    content = view->content.get();
    content->set_size_delta({0, 1000});
    for (int i = 0; i < 20; ++i) {
      Button* row = ui::make_button(content->game_object(), "Row " + std::to_string(i), "Row " + std::to_string(i), false);
      ui::place(row->game_object(), {0, 1}, {1, 1}, {0.5f, 1}, {0, -50.0f * float(i)}, {0, 48});
      row->on_click.calls.push_back(PersistentCall::to(&probe->game_object(), "Probe", "TakeInt", i));
    }
    frames(2);
  }
  float content_y() { return content->anchored_position().y; }

  ScrollRect* view = nullptr;
  RectTransform* content = nullptr;
};

TEST_F(Scrolling, WheelAndScrollbarMoveTheContentAndTheBarFollows) {
  Scrollbar* bar = view->vertical_scrollbar().get();
  ASSERT_TRUE(bar);
  EXPECT_NEAR(view->vertical_normalized_position(), 1, 1e-4f) << "starts at the top";
  EXPECT_NEAR(bar->size(), 0.3f, 1e-3f);
  EXPECT_NEAR(bar->value(), 1, 1e-4f);

  input->device_pointer_move(view->viewport->screen_rect().center());
  ui->feed_scroll({0, -1});  // towards the user: further down the list
  frames(1);
  EXPECT_NEAR(content_y(), 30, 0.01f);
  EXPECT_NEAR(bar->value(), 1 - 30.0f / 700, 1e-3f);

  bar->set_value(0);  // code (or the player) moves the bar: the content follows
  frames(1);
  EXPECT_NEAR(content_y(), 700, 0.01f);
  EXPECT_NEAR(view->vertical_normalized_position(), 0, 1e-3f);
  for (int i = 0; i < 10; ++i) ui->feed_scroll({0, -1});
  frames(1);
  EXPECT_NEAR(content_y(), 700, 0.01f) << "the wheel stops at the end";
}

TEST_F(Scrolling, DraggingScrollsInsteadOfClickingAndSpringsBackAtTheEnds) {
  const Vec2 row_centre = rect_of(content->game_object().find_child("Row 2")).screen_rect().center();
  mouse_down(row_centre);
  mouse_move(row_centre + Vec2{0, 40});
  mouse_move(row_centre + Vec2{0, 100});
  mouse_up(row_centre + Vec2{0, 100});
  EXPECT_TRUE(probe->calls.empty()) << "a drag is not a click";
  EXPECT_GE(content_y(), 100 - 0.01f);
  run_for(5);
  EXPECT_EQ(view->velocity(), Vec2(0, 0)) << "inertia dies down";
  const float rest = content_y();
  EXPECT_GE(rest, 100);
  EXPECT_LE(rest, 700);

  // Past the top: it follows less than the pointer, then springs back.
  view->set_vertical_normalized_position(1);
  frames(1);
  const Vec2 p = view->viewport->screen_rect().center();
  mouse_down(p);
  mouse_move(p + Vec2{0, -80});
  mouse_move(p + Vec2{0, -160});
  EXPECT_LT(content_y(), 0);
  EXPECT_GT(content_y(), -160) << "rubber band";
  mouse_up(p + Vec2{0, -160});
  run_for(2);
  EXPECT_NEAR(content_y(), 0, 0.5f);

  // A plain click still reaches the row under the pointer.
  mouse_click(rect_of(content->game_object().find_child("Row 3")).screen_rect().center());
  EXPECT_EQ(probe->calls, (std::vector<std::string>{"TakeInt 3"}));
}

// A list that scrolls sideways (the level select) goes further along with the wheel turned
// towards the player, as a list going down does, and back with it turned away.
TEST_F(Scrolling, TheWheelOverASidewaysListGoesAlongItAsDownAList) {
  ScrollRect* strip = ui::make_scroll_view(*canvas_object, "Levels", true, false);
  ui::place_at(strip->game_object(), {0.5f, 0.5f}, {0, 0}, {400, 300});
  RectTransform* tiles = strip->content.get();
  tiles->set_size_delta({1000, 0});
  frames(2);
  const float start = tiles->anchored_position().x;
  input->device_pointer_move(strip->viewport->screen_rect().center());
  ui->feed_scroll({0, -1});  // towards the player
  frames(1);
  EXPECT_LT(tiles->anchored_position().x, start) << "the tiles move left: those further along come into view";
  EXPECT_GT(strip->horizontal_normalized_position(), 0);
  ui->feed_scroll({0, 1});
  frames(1);
  EXPECT_NEAR(tiles->anchored_position().x, start, 0.01f) << "turned away, it goes back";
}

TEST_F(Scrolling, RowsOutsideTheViewportAreClippedAndCannotBeClicked) {
  const Rect viewport = view->viewport->screen_rect();
  const Rect row10 = rect_of(content->game_object().find_child("Row 10")).screen_rect();
  ASSERT_LT(row10.y_max(), viewport.y) << "row 10 lies below the view";
  EXPECT_EQ(ui->raycast(row10.center()), nullptr);
  bool clipped = false;
  for (const auto& b : overlay_queue(eng()).batches())
    if (b.clip && b.clip_rect == viewport) clipped = true;
  EXPECT_TRUE(clipped) << "the content draws clipped to the viewport";
}

}  // namespace
