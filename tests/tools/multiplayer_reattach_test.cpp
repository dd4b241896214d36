// A multiplayer level's controller (MultiplayerControl on "_Game Setup" in place of the level
// controller) re-linked by the level tools' commands.
#include "engine/core/engine.h"
#include "engine/core/json_document.h"
#include "level/game_control.h"
#include "level/player.h"
#include "match/multiplayer_control.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

class MultiplayerReattachTest : public ToolsTest {
 protected:
  // A new level whose "_Game Setup" carries MultiplayerControl in place of GameControl.
  void open_multiplayer_level() {
    const std::string controller = R"({"type":"MultiplayerControl","Clone":"/Clone","level_name":"Arena"})";
    std::string text = game::new_level_document("Arena", 3, 1).dump();
    const std::size_t type = text.find(R"("type":"GameControl")");
    ASSERT_NE(type, std::string::npos) << text;
    const std::size_t from = text.rfind('{', type);
    text.replace(from, text.find('}', type) + 1 - from, controller);
    std::string error;
    const auto doc = engine::JsonDocument::parse(text, "multiplayer level", error);
    ASSERT_TRUE(doc) << error;
    open(*doc);
  }
  game::MultiplayerControl& mc() { return *setup_object()->get_component<game::MultiplayerControl>(); }
};

TEST_F(MultiplayerReattachTest, TheToolsLinkItAndItNeedsItsPlayerSet) {
  ASSERT_NO_FATAL_FAILURE(open_multiplayer_level());
  ASSERT_EQ(setup_object()->get_component<game::GameControl>(), nullptr);
  setup().Reset();
  EXPECT_FALSE(log.has_error_containing("Game Control is null"));
  EXPECT_TRUE(log.has_error_containing("Couldn't reattach to some objects, please reset")) << "Player is not looked up";
  EXPECT_EQ(mc().level_letter, "31");
  EXPECT_NE(mc().Canvas.get(), nullptr);
  EXPECT_NE(mc().UI.get(), nullptr);
  EXPECT_NE(mc().CN.get(), nullptr);
  EXPECT_FALSE(mc().Clone->active_self());

  log.clear();
  mc().Player = find("/Player");
  mc().BulletClone = eng().assets().load_template("templates/shell.json");
  EXPECT_TRUE(setup().reattach());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_NE(mc().playerScript.get(), nullptr);

  // The skeleton command lays a new tank, which the controller must be given again.
  tools().Reset();
  EXPECT_FALSE(mc().reattach());
  mc().Player = find("/Player");
  EXPECT_TRUE(mc().reattach());
  mc().Clone.reset();
  EXPECT_FALSE(mc().reattach());
  EXPECT_TRUE(log.has_error_containing("Clone is null, you need to reference it in the GameControl component!"));
}

}  // namespace
}  // namespace tools_test
