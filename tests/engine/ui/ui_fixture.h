// A headless engine with input and the interface system, a canvas at the reference
// resolution, and a probe behaviour whose operations record how widgets called them.
#pragma once

#include <string>
#include <vector>

#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/builders.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_system.h"
#include "support/engine_fixture.h"

namespace ui_test {

// Builds the scene that interface tests share and feeds it input, while the probe logs each
// operation a widget calls, with its argument, in order of arrival. The constructor registers
// classes first, then adds the input and interface systems, and only then makes the canvas and the
// probe. The helpers hand a device event to the input system and run a frame, so a test can check
// the outcome as soon as they return.
class Probe : public engine::Behaviour {
 public:
  std::vector<std::string> calls;
  void Bump() { calls.push_back("Bump"); }
  void TakeFloat(float v) { calls.push_back("TakeFloat " + engine::format_float(v)); }
  void TakeInt(int v) { calls.push_back("TakeInt " + std::to_string(v)); }
  void TakeBool(bool v) { calls.push_back(std::string("TakeBool ") + (v ? "true" : "false")); }
  void TakeText(std::string v) { calls.push_back("TakeText " + v); }
  void EndEdit(std::string v) { calls.push_back("EndEdit " + v); }
  // Widgets find operations by these strings, so a new method can be called by name only once it
  // has a line here.
  static void describe(engine::ClassBuilder<Probe>& c) {
    c.op("Bump", &Probe::Bump)
        .op("TakeFloat", &Probe::TakeFloat)
        .op("TakeInt", &Probe::TakeInt)
        .op("TakeBool", &Probe::TakeBool)
        .op("TakeText", &Probe::TakeText)
        .op("EndEdit", &Probe::EndEdit);
  }
};

class UiTest : public testing_support::EngineTest {
 protected:
  UiTest() {
    engine::register_ui_classes();
    auto& r = engine::ClassRegistry::instance();
    // The registry is shared by the whole process and outlives a single test, so Probe is added
    // only the first time.
    if (!r.find("Probe")) r.add<Probe>("Probe");
    engine::Screen::of(eng()).set_resolution(1280, 720, false);
    // The engine takes ownership of both systems; the fixture keeps plain pointers to them.
    input = eng().add_system(std::make_unique<engine::Input>());
    ui = eng().add_system(std::make_unique<engine::UiSystem>());
    canvas_object = engine::ui::make_canvas(scene(), "Canvas");
    canvas = canvas_object->get_component<engine::Canvas>();
    probe = make("Controller")->add_component<Probe>();
  }

  // The result is dereferenced unchecked, so the object must have a RectTransform.
  engine::RectTransform& rect_of(engine::GameObject* o) { return *engine::RectTransform::of(*o); }
  engine::Vec2 centre_of(engine::GameObject* o) { return rect_of(o).screen_rect().center(); }

  // The mouse, one frame per step.
  void mouse_move(engine::Vec2 p) {
    input->device_pointer_move(p);
    frames(1);
  }
  void mouse_down(engine::Vec2 p) {
    // The position goes in before the button, so the press lands at p within the same frame.
    input->device_pointer_move(p);
    input->device_pointer_button(true);
    frames(1);
  }
  void mouse_up(engine::Vec2 p) {
    input->device_pointer_move(p);
    input->device_pointer_button(false);
    frames(1);
  }
  void mouse_click(engine::Vec2 p) {
    // Press and release fall in separate frames, so a click takes two.
    mouse_down(p);
    mouse_up(p);
  }
  void type(const std::string& text) {
    input->device_text(text);
    frames(1);
  }
  // A key pressed for one frame and let go for one.
  void tap(engine::Key k) {
    input->press_key(k);
    frames(2);
  }

  engine::Input* input = nullptr;
  engine::UiSystem* ui = nullptr;
  engine::GameObject* canvas_object = nullptr;
  engine::Canvas* canvas = nullptr;
  Probe* probe = nullptr;
};

}  // namespace ui_test
