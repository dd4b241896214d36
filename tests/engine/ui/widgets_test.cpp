// Controls fire their operations by name with the right values, respect the
// interactable flag and whatever covers them, and load with all their fields.
#include <gtest/gtest.h>

#include "engine/core/scene_manager.h"
#include "engine/ui/axis.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/slider.h"
#include "engine/ui/toggle.h"
#include "ui_fixture.h"

using namespace engine;
using Calls = std::vector<std::string>;

namespace {

// Replaces the scene at once from inside a click.
class SceneSwitcher : public Behaviour {
 public:
  std::string file;
  void SwitchNow() { engine().scenes().load_file_now(file, "Next"); }
  static void describe(ClassBuilder<SceneSwitcher>& c) { c.op("SwitchNow", &SceneSwitcher::SwitchNow); }
};

class Widgets : public ui_test::UiTest {
 protected:
  // Without an argument the widget passes its own value, so a slider at 2 logs "TakeFloat 2"; a
  // given argument is passed in its place. The name must be one that Probe::describe registers.
  PersistentCall to_probe(const char* op, Value argument = {}) {
    return PersistentCall::to(&probe->game_object(), "Probe", op, std::move(argument));
  }
};

TEST_F(Widgets, WholeNumberSliderRoundsHalfToEvenAndReportsEachChange) {
  Slider* s = ui::make_slider(*canvas_object, "Volume", 0, 10, 3, true);
  ui::place_at(s->game_object(), {0.5f, 0.5f}, {0, 0}, {400, 30});
  s->on_value_changed.calls.push_back(to_probe("TakeFloat"));
  frames(1);

  // The slider starts at 3, so rounding 2.5 up would change nothing and send no event. Half to
  // even gives 2, the first call in the list below.
  s->set_value(2.5f);   // half to even
  s->set_value(7.6f);
  s->set_value(8.2f);   // still 8: no event
  EXPECT_EQ(s->value(), 8);
  // The handle slides over the track less its own width (11 on each side).
  const Rect track = rect_of(&s->game_object()).screen_rect();
  const float left = track.x + 11, width = track.width - 22;
  // The press alone moves the handle to the pointer and reports, before any drag: 0.25 of the
  // range 0 to 10 is 2.5, so the value goes from 8 to 2.
  mouse_down({left + 0.25f * width, track.center().y});  // 2.5 -> 2
  mouse_move({left + 0.93f * width, track.center().y});  // 9.3 -> 9
  // Released where the drag ended, so the value stays 9 and nothing is reported.
  mouse_up({left + 0.93f * width, track.center().y});
  // Lowering the maximum pulls 9 down to 5, and that counts as a change: it is the fifth event.
  s->set_max_value(5);  // the value follows the range
  EXPECT_EQ(s->value(), 5);
  EXPECT_EQ(probe->calls, (Calls{"TakeFloat 2", "TakeFloat 8", "TakeFloat 2", "TakeFloat 9", "TakeFloat 5"}));
  // The fill and handle show the value.
  EXPECT_FLOAT_EQ(s->fill_rect->anchor_max().x, 1.0f);
  // The handle still moves, to 1 / 5 = 0.2 of the track, but the call count stays at 5.
  s->set_value_without_notify(1);
  EXPECT_FLOAT_EQ(s->handle_rect->anchor_min().x, 0.2f);
  EXPECT_EQ(probe->calls.size(), 5u);
}

// Tests the arithmetic alone, without an engine. The result is optional: it is empty when the
// handle has no room to move.
TEST(DraggedValue, FollowsTheDirectionAndLeavesTheHandleItsLength) {
  // A track 100 long from 10 (x) and from 20 (y); where the handle's centre is dragged to.
  const Rect track{10, 20, 100, 100};
  struct Case {
    SlideDirection direction;
    // The position along is a coordinate on the track's axis, not an offset from its start, and
    // handle_share is the handle's length as a fraction of the track.
    float along, handle_share, value;
  };
  // Without a handle, 35 on the x axis gives (35 - 10) / 100 = 0.25, and the opposite direction
  // gives 1 - 0.25. With a share of 0.2, 40 gives (40 - 20) / 80 = 0.25. Positions beyond the
  // travel are clamped: 0 gives 0 from the left, and 200 is the far right end, which is 0 when
  // counted from the right.
  for (const Case& c : {Case{SlideDirection::LeftToRight, 35, 0, 0.25f}, Case{SlideDirection::RightToLeft, 35, 0, 0.75f},
                        Case{SlideDirection::BottomToTop, 70, 0, 0.5f}, Case{SlideDirection::TopToBottom, 45, 0, 0.75f},
                        // A handle a fifth of the track travels the other 80 from 20 (its centre's start).
                        Case{SlideDirection::LeftToRight, 40, 0.2f, 0.25f}, Case{SlideDirection::LeftToRight, 0, 0.2f, 0},
                        Case{SlideDirection::RightToLeft, 200, 0.2f, 0}}) {
    const auto value = ui_axis::dragged_value(track, c.direction, c.along, c.handle_share);
    ASSERT_TRUE(value);
    EXPECT_FLOAT_EQ(*value, c.value) << "direction " << int(c.direction) << " at " << c.along;
  }
  EXPECT_FALSE(ui_axis::dragged_value(track, SlideDirection::LeftToRight, 50, 1)) << "a handle as long as the track cannot move";
  // A track of no length would mean dividing by zero, so it gives no value either.
  EXPECT_FALSE(ui_axis::dragged_value(Rect{0, 0, 0, 10}, SlideDirection::LeftToRight, 5, 0));
}

TEST_F(Widgets, TogglePairInAGroupSwitchesTogetherAndPassesStateOrItsOwnArgument) {
  // The group comes first because each toggle is handed it when made.
  auto* group = ui::make_widget(*canvas_object, "Modes")->add_component<ToggleGroup>();
  Toggle* team = ui::make_toggle(*canvas_object, "TeamToggle", "Team", true, group);
  Toggle* single = ui::make_toggle(*canvas_object, "SingleToggle", "Free for all", false, group);
  ui::place_at(team->game_object(), {0.5f, 0.5f}, {0, 40}, {240, 32});
  ui::place_at(single->game_object(), {0.5f, 0.5f}, {0, -40}, {240, 32});
  team->on_value_changed.calls.push_back(to_probe("TakeBool"));
  // No class: every component of the target with the operation; a fixed argument.
  single->on_value_changed.calls.push_back(PersistentCall::to(&probe->game_object(), "", "TakeText", "single"));
  frames(1);

  // One click causes two changes: the clicked toggle goes on and the group turns its partner off.
  mouse_click(centre_of(&single->game_object()));
  EXPECT_TRUE(single->is_on());
  EXPECT_FALSE(team->is_on());
  EXPECT_EQ(probe->calls, (Calls{"TakeBool false", "TakeText single"})) << "the one going off first";
  mouse_click(centre_of(&single->game_object()));
  EXPECT_TRUE(single->is_on()) << "a group keeps one toggle on";
  // Clicking the toggle that is already on changes nothing, so nothing is reported.
  EXPECT_EQ(probe->calls.size(), 2u);
  // The state has changed already, but the check marks fade over time, so their alpha is read only
  // after a wait.
  run_for(0.2);
  EXPECT_EQ(single->graphic->tint().a, 1);
  EXPECT_EQ(team->graphic->tint().a, 0) << "the check mark fades out";

  group->allow_switch_off = true;
  mouse_click(centre_of(&single->game_object()));
  EXPECT_FALSE(single->is_on());
  // A fixed argument says nothing about the state: the same "single" is sent when the toggle goes
  // off as when it went on.
  EXPECT_EQ(probe->calls.back(), "TakeText single");
}

TEST_F(Widgets, DropdownOpensAboveEverythingAndReportsTheChosenIndex) {
  Dropdown* d = ui::make_dropdown(*canvas_object, "LevelSelect",
                                  {"7-Snowy", "1-Hills", "6-Mountains", "10-Desert", "9-Forest", "Random"});
  ui::place_at(d->game_object(), {0.5f, 0.5f}, {0, 200}, {300, 40});
  d->on_value_changed.calls.push_back(to_probe("TakeInt"));
  // A button under where the list opens, and one away from it.
  Button* under = ui::make_button(*canvas_object, "Under", "Under");
  ui::place_at(under->game_object(), {0.5f, 0.5f}, {0, 60}, {200, 40});
  Button* away = ui::make_button(*canvas_object, "Away", "Away");
  ui::place_at(away->game_object(), {0, 0}, {100, 40}, {150, 40});
  under->on_click.calls.push_back(to_probe("Bump"));
  away->on_click.calls.push_back(to_probe("Bump"));
  frames(1);
  // The first option is shown before anything has been chosen.
  EXPECT_EQ(d->caption_text->text(), "7-Snowy");

  mouse_click(centre_of(&d->game_object()));
  ASSERT_TRUE(d->is_expanded());
  // An open dropdown is the system's current popup.
  EXPECT_EQ(ui->popup(), d);
  const Rect list = d->list_rect();
  EXPECT_LT(list.y_max(), rect_of(&d->game_object()).screen_rect().y) << "opens below";
  // Items from the top, 40 high, inside 4 of padding; item 3 lies over the button.
  const Vec2 item3{list.center().x, list.y_max() - 4 - 3.5f * 40};
  mouse_click(item3);
  EXPECT_FALSE(d->is_expanded());
  EXPECT_EQ(d->value(), 3);
  EXPECT_EQ(d->caption_text->text(), "10-Desert");
  EXPECT_EQ(probe->calls, (Calls{"TakeInt 3"})) << "the button under the list got nothing";

  // A press elsewhere closes the list and goes no further.
  mouse_click(centre_of(&d->game_object()));
  mouse_click(centre_of(&away->game_object()));
  EXPECT_FALSE(d->is_expanded());
  EXPECT_EQ(probe->calls, (Calls{"TakeInt 3"}));

  // Setting the value from code reports just as a choice by hand does, and it reports the clamped
  // index: with six options the last is 5.
  d->set_value(99);  // clamped to the last option
  EXPECT_EQ(probe->calls.back(), "TakeInt 5");
  EXPECT_EQ(d->caption_text->text(), "Random");
}

TEST_F(Widgets, InputFieldEditsWithTheKeysAndReportsChangesAndTheEndOfEditing) {
  InputField* f = ui::make_input_field(*canvas_object, "ViewInput", "Enter a name");
  ui::place_at(f->game_object(), {0.5f, 0.5f}, {0, 0}, {400, 44});
  // Characters are counted, not bytes, and text that goes over the limit is cut rather than
  // refused whole.
  f->character_limit = 10;
  f->on_value_changed.calls.push_back(to_probe("TakeText"));
  f->on_end_edit.calls.push_back(to_probe("EndEdit"));
  frames(1);
  EXPECT_TRUE(f->placeholder->enabled());

  mouse_click(centre_of(&f->game_object()));
  ASSERT_TRUE(f->is_focused());
  EXPECT_EQ(ui->selected(), f);
  // Text that arrives in one piece makes one change event, not one for each character.
  type("Tank 42");
  EXPECT_FALSE(f->placeholder->enabled());
  EXPECT_EQ(f->text_component->text(), "Tank 42") << "the visible text follows";
  // The caret stands at 7, after the last character. Two steps left put it at 5, just behind the
  // space that the backspace then removes.
  tap(Key::Left);
  tap(Key::Left);
  tap(Key::Backspace);  // the space
  tap(Key::Home);
  tap(Key::Delete);     // the T
  tap(Key::End);
  // "ank42" holds 5 characters, so XYZWV fills the field to 10 and the U is dropped.
  type("XYZWVU");       // only five fit in ten
  type("\xC3\xA9");     // nor does this
  tap(Key::Return);
  EXPECT_FALSE(f->is_focused());
  EXPECT_EQ(f->text(), "ank42XYZWV");
  // The refused character has no entry of its own, because an edit that leaves the text as it was
  // reports nothing. The end of editing comes last, with the final text.
  EXPECT_EQ(probe->calls, (Calls{"TakeText Tank 42", "TakeText Tank42", "TakeText ank42", "TakeText ank42XYZWV",
                                 "EndEdit ank42XYZWV"}));

  // Clicking elsewhere ends editing too; typing then goes nowhere.
  mouse_click(centre_of(&f->game_object()));
  // This removes the V, so the click must have left the caret at the end of the text.
  tap(Key::Backspace);
  // A point near the window's corner, outside the field.
  mouse_click({5, 5});
  type("zzz");
  EXPECT_EQ(f->text(), "ank42XYZW");
  EXPECT_EQ(probe->calls.back(), "EndEdit ank42XYZW");
}

TEST_F(Widgets, HeldBackspaceRepeatsAndNumbersOnlyFieldsFilter) {
  InputField* f = ui::make_input_field(*canvas_object, "Port", "Port");
  ui::place_at(f->game_object(), {0.5f, 0.5f}, {0, 0}, {300, 44});
  f->content_type = InputField::ContentType::IntegerNumber;
  frames(1);
  // Focus is given from code here, so the field takes typing without a click.
  f->activate_input_field();
  type("-12a3.4-");
  // A minus is accepted only at the front; the letter, the point and the second minus are dropped
  // without spoiling the digits around them.
  EXPECT_EQ(f->text(), "-1234");
  input->hold_key(Key::Backspace);
  // The press, then after half a second a repeat every 0.04 s: at 0.5, 0.54 and 0.58.
  run_for(0.6);
  input->release_key(Key::Backspace);
  frames(2);
  // Four deletions from the five characters of "-1234" leave just the sign. One repeat more would
  // empty the field, and one less would leave a digit.
  EXPECT_EQ(f->text(), "-") << "1 + 3 repeats";
}

TEST_F(Widgets, ButtonClicksOnlyWhenInteractableAndUncovered) {
  Button* b = ui::make_button(*canvas_object, "Restart", "Restart");
  ui::place_at(b->game_object(), {0.5f, 0.5f}, {0, 0}, {200, 50});
  b->on_click.calls.push_back(to_probe("Bump"));
  b->set_interactable(false);
  frames(1);
  // The button is tried both ways, by object through click() and by pointer. click() returns
  // whether the button took it.
  EXPECT_FALSE(ui->click(b->game_object()));
  mouse_click(centre_of(&b->game_object()));
  EXPECT_TRUE(probe->calls.empty());
  EXPECT_EQ(b->state(), Selectable::State::Disabled);

  b->set_interactable(true);
  // No frame has run since the flag was set, so it must take effect at once.
  EXPECT_TRUE(ui->click(b->game_object()));
  mouse_click(centre_of(&b->game_object()));
  EXPECT_EQ(probe->calls, (Calls{"Bump", "Bump"}));

  // A canvas group above that forbids interaction.
  auto* group = canvas_object->add_component<CanvasGroup>();
  // The group sits on the canvas object, not on the button, so the check has to look at the
  // parents too.
  group->interactable = false;
  EXPECT_FALSE(ui->click(b->game_object()));
  // Allowed again, so that the next refusal can only come from the overlay.
  group->interactable = true;

  // An overlay drawn later covers it; once faded out it no longer catches the pointer.
  GameObject* overlay = ui::make_widget(*canvas_object, "Transition");
  ui::stretch(*overlay);
  auto* black = overlay->add_component<Image>();
  black->set_color(Color::black());
  frames(1);
  // click() goes by object yet still refuses a button that something else covers.
  EXPECT_FALSE(ui->click(b->game_object()));
  EXPECT_EQ(ui->raycast(centre_of(&b->game_object())), overlay);
  // The fade ends at alpha 0 after 0.01 s, and the two frames that follow let it finish. The
  // object itself stays in place and active.
  black->cross_fade_color(Color(1, 1, 1, 0), 0.01f, true, true);
  frames(2);
  EXPECT_TRUE(ui->click(b->game_object()));
  // Two clicks from before and this one: none of the refused clicks reached the probe.
  EXPECT_EQ(probe->calls.size(), 3u);
}

TEST_F(Widgets, TouchesPressClickAndDragAsThePointerDoes) {
  Button* b = ui::make_button(*canvas_object, "Fire", "Fire");
  ui::place_at(b->game_object(), {0.5f, 0.5f}, {0, 100}, {200, 60});
  b->on_click.calls.push_back(to_probe("Bump"));
  Slider* s = ui::make_slider(*canvas_object, "Sensitivity", 0, 10, 0, true);
  ui::place_at(s->game_object(), {0.5f, 0.5f}, {0, -100}, {400, 30});
  s->on_value_changed.calls.push_back(to_probe("TakeFloat"));
  frames(1);
  // Sending the same id again while it is down moves that finger; sending false lifts it.
  auto touch = [&](int id, Vec2 p, bool down) {
    input->device_touch(id, p, down);
    frames(1);
  };
  touch(3, centre_of(&b->game_object()), true);
  touch(3, centre_of(&b->game_object()), false);
  const Rect track = rect_of(&s->game_object()).screen_rect();
  const float left = track.x + 11, width = track.width - 22, y = track.center().y;
  // Touching the track sets the value at once, as a mouse press does: 0.1 of 10 is 1. The next two
  // steps drag the same finger on to 5 and 8, and lifting it where it is adds no event.
  touch(7, {left + 0.1f * width, y}, true);
  touch(7, {left + 0.5f * width, y}, true);
  touch(7, {left + 0.8f * width, y}, true);
  touch(7, {left + 0.8f * width, y}, false);
  EXPECT_EQ(probe->calls, (Calls{"Bump", "TakeFloat 1", "TakeFloat 5", "TakeFloat 8"}));
  frames(1);
  EXPECT_EQ(b->state(), Selectable::State::Normal) << "a finger lifted hovers nothing";
}

TEST_F(Widgets, HoverAndPressTintTheTargetGraphic) {
  Button* b = ui::make_button(*canvas_object, "Play", "Play");
  ui::place_at(b->game_object(), {0.5f, 0.5f}, {0, 0}, {200, 50});
  frames(1);
  Graphic* g = b->target_graphic.get();
  mouse_move(centre_of(&b->game_object()));
  // The tint moves gradually, so each state gets 0.2 s to settle before its colour is read.
  run_for(0.2);
  EXPECT_EQ(b->state(), Selectable::State::Highlighted);
  // Highlighting brightens the graphic beyond its own colour with a factor above 1, while pressing
  // darkens it.
  EXPECT_GT(g->state_tint().r, 1.0f);
  mouse_down(centre_of(&b->game_object()));
  run_for(0.2);
  EXPECT_EQ(b->state(), Selectable::State::Pressed);
  EXPECT_LT(g->state_tint().r, 0.9f);
  // Released away from the button, so it returns to Normal; over the button it would still be
  // hovered.
  mouse_up({5, 5});
  run_for(0.2);
  EXPECT_EQ(b->state(), Selectable::State::Normal);
  EXPECT_EQ(g->state_tint(), Color::white());
}

// The console clicks between frames; a button whose call loads a scene at once then
// ends the widget in the middle of its own click.
TEST_F(Widgets, AClickThatReplacesTheSceneAtOnceIsSafe) {
  if (!ClassRegistry::instance().find("SceneSwitcher")) ClassRegistry::instance().add<SceneSwitcher>("SceneSwitcher");
  auto* switcher = make("Switcher")->add_component<SceneSwitcher>();
  // The next scene holds a single bare object, so it has no widget that could be hit.
  switcher->file = profile().write("next.json", R"({"objects": [{"name": "Next"}]})").string();
  Button* b = ui::make_button(*canvas_object, "Leave", "Leave");
  ui::place_at(b->game_object(), {0.5f, 0.5f}, {0, 0}, {200, 50});
  b->on_click.calls.push_back(PersistentCall::to(&switcher->game_object(), "SceneSwitcher", "SwitchNow"));
  frames(1);
  // The scene is replaced before this returns, so b must not be used from here on.
  EXPECT_TRUE(ui->click(b->game_object()));
  EXPECT_TRUE(find_path("/Next"));
  // The middle of the 1280 x 720 window, where the button used to be. Pointer input must cope with
  // the widget under it having gone.
  mouse_click({640, 360});
  frames(2);
  EXPECT_EQ(ui->raycast({640, 360}), nullptr);
}

// Volume lists its value before max_value, so clamping 70 on reading it could lose it to a smaller
// default range. The row's button names its target as "..", relative to itself, while the others
// use paths from the root. Broken calls an operation that Probe does not have.
constexpr const char* kMenuScene = R"({"objects": [
  {"name": "Controller", "components": [{"type": "Probe"}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas", "reference_resolution": [1280, 720]}],
   "children": [
    {"name": "Menu", "components": [{"type": "RectTransform", "size_delta": [400, 300]}],
     "children": [
      {"name": "Restart", "components": [
        {"type": "RectTransform", "anchored_position": [0, 100], "size_delta": [200, 50]},
        {"type": "Image", "shape": 1, "color": "#3a7bd5", "corner_radius": 10},
        {"type": "Button", "on_click": [["/Controller", "Probe", "Bump"], ["/Controller", "", "TakeText", "restart"]]}]},
      {"name": "Volume", "components": [
        {"type": "RectTransform", "anchored_position": [0, 20], "size_delta": [300, 30]},
        {"type": "Image"},
        {"type": "Slider", "value": 70, "whole_numbers": true, "max_value": 100,
         "on_value_changed": [["/Controller", "Probe", "TakeFloat"]]}]},
      {"name": "Row", "components": [{"type": "RectTransform", "anchored_position": [0, -60], "size_delta": [300, 40]},
                                     {"type": "Probe"}],
       "children": [{"name": "Hit", "components": [
         {"type": "RectTransform", "anchor_min": [0, 0], "anchor_max": [1, 1], "size_delta": [0, 0]},
         {"type": "Image"}, {"type": "Button", "on_click": [["..", "Probe", "TakeText", "row"]]}]}]},
      {"name": "Broken", "components": [
        {"type": "RectTransform", "anchored_position": [0, -170], "size_delta": [300, 30]},
        {"type": "Image"}, {"type": "Button", "on_click": [["/Controller", "Probe", "NoSuchOperation"]]}]}
     ]}
   ]}
]})";

TEST_F(Widgets, ScreensLoadFromSceneFilesAndCopiesCallTheirOwnTargets) {
  const auto file = profile().write("menu.json", kMenuScene);
  ASSERT_TRUE(eng().scenes().load_file_now(file, "Menu"));
  frames(1);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  auto find = [&](const char* path) { return find_path(path); };
  // The loaded scene brings its own controller, so its probe is looked up here instead of using
  // the fixture's.
  ui_test::Probe* controller = find("/Controller")->get_component<ui_test::Probe>();
  auto* slider = find("/Canvas/Menu/Volume")->get_component<Slider>();
  EXPECT_EQ(slider->value(), 70) << "the value is kept whatever order the fields come in";
  EXPECT_EQ(slider->max_value(), 100);

  EXPECT_TRUE(ui->click(*find("/Canvas/Menu/Restart")));
  // Calls run in the order in which the file lists them, and an empty class name still finds the
  // probe.
  EXPECT_EQ(controller->calls, (Calls{"Bump", "TakeText restart"}));

  // A copy of the row (as a list fills itself from a row template) calls its own probe.
  GameObject* row = find("/Canvas/Menu/Row");
  GameObject* copy = scene().instantiate(*row, find("/Canvas/Menu"));
  // The rows are 40 high, so at -60 and -100 they touch without overlapping, and neither covers
  // the other's button.
  RectTransform::of(*copy)->set_anchored_position({0, -100});
  frames(1);
  EXPECT_TRUE(ui->click(*copy->find_child("Hit")));
  EXPECT_EQ(copy->get_component<ui_test::Probe>()->calls, (Calls{"TakeText row"}));
  EXPECT_TRUE(row->get_component<ui_test::Probe>()->calls.empty());

  // Bad targets: an error line each, nothing else.
  EXPECT_TRUE(ui->click(*find("/Canvas/Menu/Broken")));
  // The bad name is reported when the button is clicked, not when the scene loads: the log was
  // empty after loading. The click itself still counts as taken.
  EXPECT_TRUE(log.has_error_containing("NoSuchOperation"));
  destroy(find("/Controller"));
  frames(1);
  // Cleared so that the checks below can only match errors from the calls made after the
  // controller was destroyed.
  log.clear();
  slider->set_value(10);
  EXPECT_TRUE(log.has_error_containing("no object at \"/Controller\""));
  Button* bound = ui::make_button(*find("/Canvas"), "Bound", "Bound");
  GameObject* target = make("Target");
  target->add_component<ui_test::Probe>();
  // This call is bound to the object itself, not to a path, so once the target is destroyed the
  // error names the operation instead of a path.
  bound->on_click.calls.push_back(PersistentCall::to(target, "Probe", "Bump"));
  destroy(target);
  frames(1);
  // The press succeeds even though its only target no longer exists; the lost call shows up just
  // in the log.
  EXPECT_TRUE(bound->press());
  EXPECT_TRUE(log.has_error_containing("the target of \"Bump\" is gone"));
}

}  // namespace
