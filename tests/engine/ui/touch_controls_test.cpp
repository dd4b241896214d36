// The on-screen controls follow the device in use: hidden on a desktop until the first
// touch, shown from the start on a touch device, hidden again by a key or a game pad;
// hidden controls take no presses, and whoever shows or hides the group keeps that say.
#include <gtest/gtest.h>

#include "engine/render/screen.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/touch_controls.h"
#include "ui_fixture.h"

using namespace engine;

namespace {

// Drives the on-screen controls through simulated devices and watches two results: the alpha of
// their CanvasGroup and how many presses reach the button inside. The tests alternate touches,
// keys, stick moves and mouse presses, running frames after each so that the alpha can settle.
// Alpha and the group's active flag are checked apart, because the controls change the first and
// only the owner changes the second.
class TouchControlsTest : public ui_test::UiTest {
 protected:
  TouchControlsTest() {
    group = ui::make_widget(*canvas_object, "CN");
    controls = group->add_component<TouchControls>();
    fire = ui::make_button(*group, "Fire", "Fire");
    RectTransform::of(fire->game_object())->set_size_delta({200, 200});
    fire->on_click.add_listener([this](const NoValue&) { ++presses; });
  }

  // There is no null check, so the group must have a CanvasGroup by now; the constructor above
  // does not add one itself.
  float alpha() { return group->get_component<CanvasGroup>()->alpha; }
  // Finger down and finger up get a frame each under the same id, so the interface sees a complete
  // press.
  void touch_fire() {
    const Vec2 p = centre_of(&fire->game_object());
    input->device_touch(1, p, true);
    frames(1);
    input->device_touch(1, p, false);
    frames(1);
  }

  GameObject* group = nullptr;
  TouchControls* controls = nullptr;
  Button* fire = nullptr;
  int presses = 0;
};

TEST_F(TouchControlsTest, ADesktopHidesThemUntilATouchAndKeysOrAPadHideThemAgain) {
  frames(2);
  EXPECT_EQ(alpha(), 0.0f) << "a desktop starts without them";
  touch_fire();
  EXPECT_EQ(presses, 0) << "the first touch only brings them back";
  frames(30);
  EXPECT_EQ(alpha(), 1.0f);
  touch_fire();
  EXPECT_EQ(presses, 1) << "shown, they take presses";

  input->device_key(Key::Up, true);
  frames(30);
  input->device_key(Key::Up, false);
  EXPECT_EQ(alpha(), 0.0f) << "a key hides them";
  touch_fire();
  frames(30);
  EXPECT_EQ(alpha(), 1.0f);

  // 0.1 must count as rest and 0.9 as use, so the threshold lies between them.
  input->device_axis("pad0:stick", "H", 0.1f);  // resting stick: no change
  frames(30);
  EXPECT_EQ(alpha(), 1.0f);
  input->device_axis("pad0:stick", "H", 0.9f);
  frames(30);
  EXPECT_EQ(alpha(), 0.0f) << "a game pad hides them";
  // Compared with a saved count, so the check does not depend on how many presses came earlier.
  const int before = presses;
  const Vec2 p = centre_of(&fire->game_object());
  input->device_pointer_move(p);
  input->device_pointer_button(true);
  frames(1);
  input->device_pointer_button(false);
  frames(30);
  EXPECT_EQ(presses, before) << "hidden, they take no presses";
  EXPECT_EQ(alpha(), 0.0f) << "the mouse neither shows nor hides them";
}

TEST_F(TouchControlsTest, ATouchDeviceShowsThemFromTheStart) {
  // Set before the second TouchControls is added: the fixture's own was created while the platform
  // still counted as a desktop.
  Screen::of(eng()).set_mobile_platform_for_tests(true);
  GameObject* other = ui::make_widget(*canvas_object, "Other CN");
  other->add_component<TouchControls>();
  frames(1);
  EXPECT_EQ(other->get_component<CanvasGroup>()->alpha, 1.0f);
}

TEST_F(TouchControlsTest, ShowingAndHidingTheGroupStayWithItsOwner) {
  touch_fire();
  frames(30);
  group->set_active(false);
  frames(5);
  EXPECT_FALSE(group->active_in_hierarchy()) << "a touch never shows a group its owner hid";
  // A touch on the inactive group must not wake it, though it still counts as the last device
  // used.
  touch_fire();
  EXPECT_FALSE(group->active_in_hierarchy());
  group->set_active(true);
  frames(1);
  EXPECT_EQ(alpha(), 1.0f) << "shown again as the last device wants";
  input->device_key(Key::Space, true);
  frames(30);
  EXPECT_TRUE(group->active_in_hierarchy()) << "a key hides the controls, not the group";
  EXPECT_EQ(alpha(), 0.0f);
}

}  // namespace
