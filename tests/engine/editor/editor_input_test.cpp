// Input at any click speed: presses and releases that come between two frames reach the
// level's readers as a one-frame press and the editor as separate steps, in order.
#include <gtest/gtest.h>

#include "engine/editor/input_queue.h"
#include "engine/input/input.h"
#include "support/engine_fixture.h"

namespace {

using engine::Key;
using engine::PointerButton;
using engine::editor::InputQueue;
using engine::editor::InputStep;

class EditorInputTest : public testing_support::EngineTest {
 protected:
  EditorInputTest() { input = eng().add_system(std::make_unique<engine::Input>()); }
  // Begins the input's frame, then takes the next step from the queue. Events that do not fit one
  // step stay queued, so later calls hand them out with no new device input.
  InputStep step() {
    input->begin_frame();
    return queue.step(*input);
  }
  engine::Input* input = nullptr;
  InputQueue queue;
};

TEST_F(EditorInputTest, AClickQuickerThanAFrameIsAPressThenARelease) {
  input->device_pointer_move({300, 200});
  input->device_pointer_button(true);
  input->device_pointer_button(false);
  input->begin_frame();
  // The level's readers see a press held for one frame, then its release.
  EXPECT_TRUE(input->pointer_pressed());
  EXPECT_TRUE(input->pointer_held());
  // Steps the queue directly, as step() would begin a second frame and end the one-frame press
  // checked above.
  InputStep first = queue.step(*input);
  EXPECT_TRUE(first.pointer_pressed());
  EXPECT_FALSE(first.pointer_released());
  EXPECT_EQ(first.pointer.x, 300);
  InputStep second = step();
  EXPECT_TRUE(input->pointer_released());
  EXPECT_FALSE(second.pointer_pressed());
  EXPECT_TRUE(second.pointer_released());
  EXPECT_FALSE(step().pointer_released());
}

TEST_F(EditorInputTest, ThreeQuickTapsActThreeTimes) {
  for (int i = 0; i < 3; ++i) {
    input->device_key(Key::R, true);
    input->device_key(Key::R, false);
  }
  input->begin_frame();
  EXPECT_TRUE(input->get_key_down(Key::R));
  int downs = queue.step(*input).key_down(Key::R);
  // Nine steps in all, more than three taps need, so a tap reported twice would show as well as
  // one lost.
  for (int i = 0; i < 8; ++i) downs += step().key_down(Key::R);
  EXPECT_EQ(downs, 3);
}

TEST_F(EditorInputTest, AShortcutReadsTheModifiersAsTheyWereAtItsKey) {
  // Ctrl+Z let go at once, then a plain Z, all before one frame.
  input->device_key(Key::LeftControl, true);
  input->device_key(Key::Z, true);
  input->device_key(Key::Z, false);
  input->device_key(Key::LeftControl, false);
  input->device_key(Key::Z, true);
  std::vector<engine::editor::KeyPress> presses;
  // Control is already up before the first step is taken, so only modifiers stored with each press
  // can tell the two Z presses apart.
  for (int i = 0; i < 4; ++i)
    for (const auto& p : step().keys_down)
      if (p.key == Key::Z) presses.push_back(p);
  ASSERT_EQ(presses.size(), 2u);
  EXPECT_TRUE(presses[0].ctrl);
  EXPECT_FALSE(presses[1].ctrl);
}

TEST_F(EditorInputTest, TypedTextAndEditingKeysKeepTheirOrder) {
  input->device_text("ab");
  input->device_key(Key::Backspace, true);
  input->device_key(Key::Backspace, false);
  input->device_text("c");
  // The initialisers run left to right, so s1 to s3 are successive steps. The release of Backspace
  // does not push "c" back to a fourth.
  InputStep s1 = step(), s2 = step(), s3 = step();
  EXPECT_EQ(s1.text, "ab");
  EXPECT_FALSE(s1.key_down(Key::Backspace));
  EXPECT_TRUE(s2.key_down(Key::Backspace));
  EXPECT_EQ(s2.text, "");
  EXPECT_EQ(s3.text, "c");
}

TEST_F(EditorInputTest, ScriptedKeysReachTheEventsInTheOrderGiven) {
  input->hold_key(Key::LeftControl);
  input->press_key(Key::P);
  InputStep s = step();
  ASSERT_TRUE(s.key_down(Key::P));
  EXPECT_TRUE(s.key_down(Key::P, true));
  input->release_key(Key::LeftControl);
  // The queue's held state moves on as events are stepped through, so the release of control needs
  // this step. The test never releases P: press_key lets it go by itself.
  step();
  EXPECT_FALSE(queue.key_held(Key::P));
  EXPECT_FALSE(queue.key_held(Key::LeftControl));
}

}  // namespace
