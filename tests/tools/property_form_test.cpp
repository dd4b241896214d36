// The property form, worked with the pointer and keys: a widget for every type of field,
// each change one undo step that Ctrl+Z takes back, and the object's name and switch.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/registry.h"
#include "engine/core/scene_writer.h"
#include "engine/render/light.h"
#include "engine/render/terrain_data.h"
#include "tools/editor_window_fixture.h"

namespace tools_test {
namespace {

using engine::Value;

// A component with a field of every type the form shows.
class FormFields final : public engine::Behaviour {
 public:
  // The captions given to choices() below follow this order: "wild" is third, as Wild is, and the
  // test expects one to set the other.
  enum class Mode { Slow, Fast, Wild };
  bool flag = false;
  // The starting values here differ from those the test enters, such as 3 against 7, since a case
  // must read as unchanged again after its undo.
  int count = 3;
  Mode mode = Mode::Slow;
  float speed = 1.5f;
  double precise = 2.25;
  std::string label = "hello";
  std::string weather = "sun";
  engine::Vec2 size{1, 2};
  engine::Vec3 offset{1, 2, 3};
  engine::Quat turn = engine::Quat::identity();
  engine::Color tint{1, 0, 0, 1};
  engine::Handle<engine::GameObject> target;
  engine::Handle<engine::Light> lamp;
  engine::TerrainDataRef ground;
  // One point to begin with, so that "points/0/0" exists to be typed into and adding makes two.
  std::vector<engine::Vec3> points{{0, 0, 0}};

  // The names given here end up in the widget ids. A call to choices() belongs to the field just
  // before it: "weather" gets a list to choose from, while "label", also a string, is typed.
  static void describe(engine::ClassBuilder<FormFields>& c) {
    c.field("flag", &FormFields::flag)
        .field("count", &FormFields::count)
        .field("mode", &FormFields::mode)
        .choices({"slow", "fast", "wild"})
        .field("speed", &FormFields::speed)
        .field("precise", &FormFields::precise)
        .field("label", &FormFields::label)
        .field("weather", &FormFields::weather)
        .choices({"sun", "rain", "snow"})
        .field("size", &FormFields::size)
        .field("offset", &FormFields::offset)
        .field("turn", &FormFields::turn)
        .field("tint", &FormFields::tint)
        .field("target", &FormFields::target)
        .field("lamp", &FormFields::lamp)
        .field("ground", &FormFields::ground)
        .field("points", &FormFields::points);
  }
};

// "target" starts at /Other, so both choosing /Target and choosing none are real changes. Lamp
// carries a Light because the "lamp" field refers to that component, not to an object.
const char* kScene = R"({"objects": [
  {"name": "Fields", "components": [{"type": "FormFields", "target": "/Other"}]},
  {"name": "Target"},
  {"name": "Other"},
  {"name": "Lamp", "components": [{"type": "Light"}]}
]})";

class PropertyFormTest : public EditorWindowTest {
 public:
  PropertyFormTest() {
    // The registry is one for the whole process while each test makes a new fixture, so the class
    // is added the first time only. It must be there before the document that names it is opened.
    if (!engine::ClassRegistry::instance().find("FormFields"))
      engine::ClassRegistry::instance().add<FormFields>("FormFields");
    std::string error;
    auto doc = engine::JsonDocument::parse(kScene, "form test", error);
    // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(doc) << error;
    EXPECT_TRUE(session.open_document(*doc, "Form", dir().path() / "form.json", -1));
    start_view();
    session.pick(find("/Fields"));
    // Widgets are looked up among those the last frame drew, so the form needs frames after the
    // pick before a test can point at it.
    frames(2);
  }
  // Looked up on each call, because an undo rebuilds the scene; don't keep the reference across
  // one.
  FormFields& fields() { return *find("/Fields")->get_component<FormFields>(); }
  // Parts of a field follow its name, counted from 0: id("size/1") gives
  // "form/1:FormFields/size/1", the second number of the size.
  std::string id(const std::string& field) { return "form/1:FormFields/" + field; }
};

// `act` returns false when it finds no widget to work. `changed` must hold after the act and fail
// again after the undo.
struct FieldCase {
  const char* field;
  std::function<bool(PropertyFormTest&)> act;  // works the widget
  std::function<bool(const FormFields&)> changed;
};

TEST_F(PropertyFormTest, EveryTypeOfFieldChangesByItsWidgetAndUndoesAlone) {
  // The returned function runs later, from the table, so it captures its strings by value.
  auto type = [](std::string widget, std::string text) {
    return [=](PropertyFormTest& t) { return t.type_into(t.id(widget), text); };
  };
  // Hides the fixture's own choose() within this test; the call inside reaches that one through
  // `t`.
  auto choose = [](std::string widget, std::string item) {
    return [=](PropertyFormTest& t) { return t.choose(t.id(widget), item); };
  };
  // Each case starts from the initial values, as the one before it was undone. Numbers such as
  // 2.75 and 0.125 are exact in binary and can be compared with ==; the turn is read back as an
  // angle from a quaternion and needs a tolerance.
  const std::vector<FieldCase> cases = {
      {"flag", [](PropertyFormTest& t) { return t.click_at(t.id("flag")); }, [](const FormFields& f) { return f.flag; }},
      {"count", type("count", "7"), [](const FormFields& f) { return f.count == 7; }},
      {"mode", choose("mode", "wild"), [](const FormFields& f) { return f.mode == FormFields::Mode::Wild; }},
      {"speed", type("speed", "2.75"), [](const FormFields& f) { return f.speed == 2.75f; }},
      {"precise", type("precise", "0.125"), [](const FormFields& f) { return f.precise == 0.125; }},
      {"label", type("label", "goodbye"), [](const FormFields& f) { return f.label == "goodbye"; }},
      {"weather", choose("weather", "rain"), [](const FormFields& f) { return f.weather == "rain"; }},
      {"size", type("size/1", "5"), [](const FormFields& f) { return f.size == engine::Vec2(1, 5); }},
      {"offset", type("offset/2", "9"), [](const FormFields& f) { return f.offset == engine::Vec3(1, 2, 9); }},
      {"turn", type("turn/1", "90"), [](const FormFields& f) { return std::abs(f.turn.euler_angles().y - 90) < 1e-3f; }},
      {"tint", type("tint/3", "0.5"), [](const FormFields& f) { return f.tint.a == 0.5f && f.tint.r == 1; }},
      {"target", choose("target", "/Target"), [](const FormFields& f) { return f.target && f.target->name() == "Target"; }},
      {"target none", choose("target", "none"), [](const FormFields& f) { return !f.target; }},
      {"lamp", choose("lamp", "/Lamp"), [](const FormFields& f) { return f.lamp && f.lamp->name() == "Lamp"; }},
      {"ground", type("ground", R"({"resolution": 3, "size": [10, 1, 10]})"),
       [](const FormFields& f) { return f.ground && f.ground->size() == engine::Vec3(10, 1, 10); }},
      {"points",
       [](PropertyFormTest& t) { return t.click_at(t.id("points") + "/fold") && t.type_into(t.id("points") + "/0/0", "4"); },
       [](const FormFields& f) { return f.points.size() == 1 && f.points[0] == engine::Vec3(4, 0, 0); }},
      {"points added", [](PropertyFormTest& t) { return t.click_at(t.id("points") + "/add"); },
       [](const FormFields& f) { return f.points.size() == 2; }},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.field);
    // The text of the whole scene, so that the comparison after the undo also catches a change
    // outside the field.
    const std::string before = engine::scene_document_text(eng().scene().roots());
    const std::size_t steps = session.history().size();
    ASSERT_TRUE(c.act(*this)) << "no widget for " << c.field;
    ASSERT_TRUE(c.changed(fields()));
    // Clicking, typing and Return together make one step, not several.
    EXPECT_EQ(session.history().size(), steps + 1);
    key(engine::Key::Z, true);
    EXPECT_FALSE(c.changed(fields()));
    EXPECT_EQ(engine::scene_document_text(eng().scene().roots()), before);
    EXPECT_EQ(session.history().size(), steps);
    // The form shows the object again after the undo built the scene anew.
    ASSERT_EQ(session.picked(), find("/Fields"));
  }
}

TEST_F(PropertyFormTest, ANameASwitchAndAComponentsSwitchAreEditsToo) {
  ASSERT_TRUE(type_into("form/name", "Renamed"));
  EXPECT_EQ(session.picked()->name(), "Renamed");
  ASSERT_TRUE(click_at("form/active"));
  EXPECT_FALSE(find("/Renamed")->active_self());
  // The component's own switch has an id like a field's, though describe() doesn't list it.
  ASSERT_TRUE(click_at(id("enabled")));
  EXPECT_FALSE(find("/Renamed")->get_component<FormFields>()->enabled());
  // A name with a '/' could not be reached by a path: refused, nothing changes.
  ASSERT_TRUE(type_into("form/name", "a/b"));
  EXPECT_EQ(session.picked()->name(), "Renamed");
  EXPECT_EQ(view->status(), "× A name cannot be empty or hold a '/'");
  // Three undos for three edits: the component's switch, the object's switch, the name. The
  // refused name left no step, or the history would not be empty at the end.
  for (int i = 0; i < 3; ++i) key(engine::Key::Z, true);
  engine::GameObject* back = find("/Fields");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->active_self());
  EXPECT_TRUE(back->get_component<FormFields>()->enabled());
  EXPECT_TRUE(session.history().empty());
}

// A choice from an open list is the field's in the frame the button is let go: the frame
// that sees the press, then the one that sees the release, and the value has changed.
TEST_F(PropertyFormTest, ADropDownsChoiceTakesEffectInTheFrameItIsMade) {
  ASSERT_TRUE(click_at(id("mode")));
  ASSERT_TRUE(point_at("wild"));
  // Not click(), which runs three frames and would hide a choice that arrives one frame late.
  input().device_pointer_button(engine::PointerButton::Left, true);
  input().device_pointer_button(engine::PointerButton::Left, false);
  frames(2);
  EXPECT_EQ(fields().mode, FormFields::Mode::Wild);
  EXPECT_EQ(session.history().size(), 1u);
  frames(1);
  // Looks for "slow" because "wild" is now the field's value, so finding that caption would not
  // show whether the list is open.
  EXPECT_FALSE(view->gui().find_widget("slow")) << "the list closed with the choice";
}

TEST_F(PropertyFormTest, WhatAFieldCannotTakeIsRefusedWithTheReason) {
  ASSERT_TRUE(type_into(id("speed"), "fast"));
  EXPECT_EQ(fields().speed, 1.5f);
  EXPECT_NE(view->status().find("is not a"), std::string::npos) << view->status();
  // JSON cut off after the colon cannot be parsed, so the field stays empty.
  ASSERT_TRUE(type_into(id("ground"), "{\"resolution\": "));
  EXPECT_FALSE(fields().ground);
  EXPECT_TRUE(session.history().empty());
  // Escape drops what was typed.
  ASSERT_TRUE(click_at(id("count")));
  // Typed without type_into(), which would hand the text in with Return; here 99 is still pending
  // when Escape comes, and the count stays 3.
  input().device_text("99");
  frames(1);
  key(engine::Key::Escape);
  EXPECT_EQ(fields().count, 3);
}

}  // namespace
}  // namespace tools_test
