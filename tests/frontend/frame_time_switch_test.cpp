// The Settings switch for the frame-time read-out: off on a first start, the toggle on
// either settings page shows it and stores the choice, and the next scene (the menu or
// a level) starts with it as stored, its toggle set to match.
#include <gtest/gtest.h>

#include "engine/render/screen.h"
#include "engine/ui/immediate.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/toggle.h"
#include "engine/ui/ui_system.h"
#include "frontend/fps_display.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

class FrameTimeSwitch : public FrontendTest {
 protected:
  frontend::FPSDisplay* display() {
    engine::GameObject* o = at("/Frame Time");
    if (!o) o = at("/Canvas/Frame Time");
    return o ? o->get_component<frontend::FPSDisplay>() : nullptr;
  }
  engine::Toggle* toggle(const std::string& path) {
    engine::GameObject* o = at(path);
    return o ? o->get_component<engine::Toggle>() : nullptr;
  }
  bool read_out_drawn() {
    for (const auto& l : engine::ui::labels_this_frame(eng()))
      if (l.text.find(" ms (") != std::string::npos) return true;
    return false;
  }
};

TEST_F(FrameTimeSwitch, TheMenusToggleShowsTheReadOutAndALevelStartsWithIt) {
  start_menu();
  wait_until_ready();
  ASSERT_NE(display(), nullptr);
  EXPECT_FALSE(display()->enabled()) << "off on a first start";
  EXPECT_FALSE(read_out_drawn());
  engine::Toggle* menu_switch = toggle("/Canvas/Move/Settings/Frame Time");
  ASSERT_NE(menu_switch, nullptr);
  EXPECT_FALSE(menu_switch->is_on());

  menu_switch->set_is_on(true);  // as a click does
  frames(2);
  EXPECT_TRUE(display()->enabled());
  EXPECT_TRUE(read_out_drawn());
  EXPECT_EQ(prefs().get_int("FrameTime"), 1);

  ASSERT_TRUE(eng().scenes().load_now("1-Hills"));
  frames(2);
  ASSERT_NE(display(), nullptr);
  EXPECT_TRUE(display()->enabled()) << "the stored choice holds in a level";
  engine::Toggle* pause_switch = toggle("/Canvas/Pause_Menu/Move/Settings/Frame Time");
  ASSERT_NE(pause_switch, nullptr);
  EXPECT_TRUE(pause_switch->is_on()) << "the pause menu's toggle shows the stored choice";

  pause_switch->set_is_on(false);
  frames(2);
  EXPECT_FALSE(display()->enabled());
  EXPECT_FALSE(read_out_drawn());
  EXPECT_EQ(prefs().get_int("FrameTime"), 0);

  start_menu();
  EXPECT_FALSE(display()->enabled());
  EXPECT_FALSE(toggle("/Canvas/Move/Settings/Frame Time")->is_on());
}

// The read-out stands in the screen's top-left corner; in a level the HUD's bar moves down out
// of its way while it shows (it lay over the bar's corner, dark blue on dark), and back after.
TEST_F(FrameTimeSwitch, TheReadOutNeverLiesOverTheHudBar) {
  prefs().set_int("FrameTime", 1);
  ASSERT_TRUE(eng().scenes().load_now("1-Hills"));
  frames(2);
  at("/Canvas/GameUI")->set_active(true);
  frames(1);
  const auto* bar = engine::RectTransform::of(*at("/Canvas/GameUI/Bar"));
  ASSERT_NE(bar, nullptr);
  const float screen_h = float(engine::Screen::of(eng()).height());
  const auto bar_top_from_above = [&] { return screen_h - bar->screen_rect().y_max(); };
  const float read_out_bottom = float(frontend::frame_time_font_size(engine::Screen::of(eng()).height())) * 1.2f;
  ASSERT_TRUE(read_out_drawn());
  EXPECT_GE(bar_top_from_above(), read_out_bottom) << "the bar stands clear below the read-out";
  const float shown_top = bar_top_from_above();

  toggle("/Canvas/Pause_Menu/Move/Settings/Frame Time")->set_is_on(false);
  frames(2);
  EXPECT_LT(bar_top_from_above(), shown_top) << "hidden, the bar goes back up to the screen's top";
  EXPECT_LT(bar_top_from_above(), read_out_bottom);
}

}  // namespace
}  // namespace frontend_test
