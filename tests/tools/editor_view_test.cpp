// The editor window's handling, headless: a click on a mesh picks the whole template
// copy, a click in the hierarchy picks its row, keys drop, turn and undo, and the panels
// show the picked object's fields.
#include <sstream>

#include "engine/console/console.h"
#include "engine/editor/editor_commands.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/editor_view.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"
#include "engine/ui/immediate.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

using engine::GameObject;
using engine::Key;
using engine::Vec2;

class EditorViewTest : public ToolsTest {
 protected:
  EditorViewTest() : session(eng(), game::level_editor_filter()), console(eng(), printed) {
    const auto& entry = eng().scenes().build_list()[size_t(eng().scenes().index_of("1-Hills"))];
    EXPECT_TRUE(session.open_file(eng().assets().resolve(entry.file), "1-Hills", -1));
    engine::add_editor_commands(console, session, dir().path());
    view = eng().add_system(std::make_unique<engine::EditorView>(eng(), session, console));
  }
  ~EditorViewTest() override { view->shutdown(); }
  engine::Input& input() { return *eng().system<engine::Input>(); }
  void click(Vec2 at) {
    input().device_pointer_move(at);
    input().device_pointer_button(true);
    eng().run_frame();
    input().device_pointer_button(false);
    eng().run_frame();
  }
  void tap(Key key, bool ctrl = false) {
    if (ctrl) input().device_key(Key::LeftControl, true);
    input().device_key(key, true);
    eng().run_frame();
    input().device_key(key, false);
    if (ctrl) input().device_key(Key::LeftControl, false);
    eng().run_frame();
  }
  bool shows(const std::string& text) {
    for (const auto& l : engine::ui::labels_this_frame())
      if (l.text.find(text) != std::string::npos) return true;
    return false;
  }
  Vec2 centre() const { return {float(engine::Screen::width()) / 2, float(engine::Screen::height()) / 2}; }

  engine::EditorSession session;
  std::ostringstream printed;
  engine::Console console;
  engine::EditorView* view = nullptr;
};

TEST_F(EditorViewTest, AClickOnAMeshPicksTheWholeCopyAndShowsItsFields) {
  // Straight above the end pad, looking down.
  GameObject* pad = find("/EndPad");
  eng().run_frame();  // the view places its camera over the level on its first frame
  view->camera().pitch = 89;
  view->camera().frame(pad->transform().position(), 20);
  eng().run_frame();
  click(centre());
  ASSERT_EQ(session.picked(), pad);
  eng().run_frame();
  EXPECT_TRUE(shows("copy of templates/end_pad.json"));
  EXPECT_TRUE(shows("intensity = "));
  // Nothing under the pointer: nothing picked.
  view->camera().pitch = -60;
  eng().run_frame();
  click(centre());
  EXPECT_EQ(session.picked(), nullptr);
}

TEST_F(EditorViewTest, TheHierarchyPicksAndKeysEditAndUndo) {
  // The rows start below the top bar and the panel's title.
  click({40, float(engine::Screen::height()) - 26 - 18 - 4 - 9});
  ASSERT_NE(session.picked(), nullptr);
  EXPECT_EQ(session.picked()->name(), "Settings");
  ASSERT_TRUE(console.execute("pick \"Cogs/Cog 1\"").kind == engine::Console::Outcome::Ok);
  GameObject* cog = session.picked();
  const float before = cog->transform().euler_angles().y;
  tap(Key::T);
  EXPECT_NEAR(session.picked()->transform().euler_angles().y, before + 15, 1e-3);
  tap(Key::Z, true);
  EXPECT_NEAR(session.picked()->transform().euler_angles().y, before, 1e-3);
  EXPECT_EQ(session.picked()->name(), "Cog 1");
  tap(Key::Delete);
  EXPECT_EQ(find("/Cogs/Cog 1"), nullptr);
  EXPECT_EQ(view->status(), "✓ delete \"/Cogs/Cog 1\"");
}

}  // namespace
}  // namespace tools_test
