// The editor's window, headless, worked as a designer works it: the pointer moved onto
// what the last frame showed (a widget by its id or caption, an object, a point of the
// ground), clicks as quick as a device reports them, keys and typed text, and frames run
// in between. Built on the tools' fixture: the game's engine with a level open.
#pragma once

#include <sstream>

#include "engine/console/console.h"
#include "engine/editor/editor_commands.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/editor_view.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/render/screen.h"
#include "tools/editor_mode.h"
#include "tools/editor_palette.h"
#include "tools/tools_fixture.h"

namespace tools_test {

class EditorWindowTest : public ToolsTest {
 public:
  EditorWindowTest() : session(eng(), game::level_editor_filter()), console(eng(), printed) {}
  ~EditorWindowTest() override {
    if (view) view->shutdown();
  }
  // Opens the view on what the session holds (open the session first). Templates the tools
  // keep go to the engine's asset folder: tests that keep any work on a copy of it.
  void start_view() {
    engine::add_editor_commands(console, session, eng().assets().root());
    game::add_level_commands(console, session);
    view = eng().add_system(std::make_unique<engine::EditorView>(eng(), session, console));
    view->set_palette(game::level_palette());
    view->set_hierarchy_rank(game::level_hierarchy_rank);
    frames(2);
  }
  void open_hills() {
    const auto& entry = eng().scenes().build_list()[size_t(eng().scenes().index_of("1-Hills"))];
    ASSERT_TRUE(session.open_file(eng().assets().resolve(entry.file), "1-Hills", -1));
  }

  engine::Input& input() { return *eng().system<engine::Input>(); }
  void frames(int n) { eng().run_frames(n); }
  // The pointer onto a point given from the window's top-left.
  void point(engine::Vec2 top_left) { input().device_pointer_move({top_left.x, float(engine::Screen::of(eng()).height()) - top_left.y}); }
  // Onto the widget the last frame drew with this id or caption; false when none.
  bool point_at(const std::string& name) {
    auto w = view->gui().find_widget(name);
    if (!w) return false;
    point(w->rect.center());
    return true;
  }
  // A click as quick as a device reports it (pressed and let go before a frame).
  void click(engine::PointerButton b = engine::PointerButton::Left) {
    input().device_pointer_button(b, true);
    input().device_pointer_button(b, false);
    frames(3);
  }
  bool click_at(const std::string& name) {
    if (!point_at(name)) return false;
    click();
    return true;
  }
  void drag_to(engine::Vec2 top_left, int steps = 6) {
    input().device_pointer_button(true);
    frames(1);
    const engine::Vec2 from = current_pointer();
    for (int i = 1; i <= steps; ++i) {
      point(from + (top_left - from) * (float(i) / float(steps)));
      frames(1);
    }
    input().device_pointer_button(false);
    frames(2);
  }
  engine::Vec2 current_pointer() {
    const engine::Vec2 p = input().pointer_position();
    return {p.x, float(engine::Screen::of(eng()).height()) - p.y};
  }
  void key(engine::Key k, bool ctrl = false) {
    if (ctrl) input().device_key(engine::Key::LeftControl, true);
    input().device_key(k, true);
    input().device_key(k, false);
    if (ctrl) input().device_key(engine::Key::LeftControl, false);
    frames(3);
  }
  // Clicks a field, types over what it shows and hands it in with Return.
  bool type_into(const std::string& field, const std::string& text) {
    if (!click_at(field)) return false;
    input().device_text(text);
    frames(1);
    key(engine::Key::Return);
    return true;
  }
  // Opens a drop-down list and clicks the item with this caption.
  bool choose(const std::string& dropdown, const std::string& item) {
    if (!click_at(dropdown)) return false;
    return click_at(item);
  }
  bool shows(const std::string& text) const {
    for (const auto& t : view->gui().texts())
      if (t.find(text) != std::string::npos) return true;
    return false;
  }
  // Where the ground at (x, z) shows in the view, from the top-left.
  engine::Vec2 on_ground(float x, float z) {
    engine::Vec3 p(x, 0, z);
    if (auto g = session.ground_height(p)) p.y = *g;
    return on_screen(p);
  }
  // Where a point shows in the view, from the top-left.
  engine::Vec2 on_screen(engine::Vec3 world) {
    const engine::Vec3 s = view->view_camera()->world_to_screen_point(world);
    return {s.x, float(engine::Screen::of(eng()).height()) - s.y};
  }

  engine::EditorSession session;
  std::ostringstream printed;
  engine::Console console;
  engine::EditorView* view = nullptr;
};

}  // namespace tools_test
