// The boot scene: the display set-up, the server flag it records, and the background load
// of the main menu or, on a dedicated server, the lobby.
#include <gtest/gtest.h>

#include "engine/ui/slider.h"
#include "frontend/start_load_main.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

class BootTest : public FrontendTest {
 protected:
  frontend::StartLoadMain* loader() {
    engine::GameObject* canvas = at("/Canvas");
    return canvas ? canvas->get_component<frontend::StartLoadMain>() : nullptr;
  }
};

TEST_F(BootTest, LoadsTheMainMenuBehindTheProgressBar) {
  ASSERT_TRUE(eng().scenes().load_now(kBootScene));
  frames(1);
  ASSERT_NE(loader(), nullptr);
  EXPECT_EQ(loader()->scene, 1);
  EXPECT_EQ(prefs().get_int("Server", -1), 0);
  // The first start records the screen.
  EXPECT_EQ(prefs().get_int("ResolutionW"), 1280);
  EXPECT_EQ(prefs().get_int("ResolutionH"), 720);
  ASSERT_TRUE(loader()->LSlider);
  EXPECT_EQ(loader()->LSlider->value(), 0);
  run_for(0.25);
  EXPECT_EQ(eng().scene().build_index(), kBootScene);  // the load starts after 0.3 s
  for (int i = 0; i < 60 && eng().scene().build_index() == kBootScene; ++i) frames(1);
  EXPECT_EQ(eng().scene().build_index(), kMenuScene);
}

TEST_F(BootTest, ADedicatedServerGoesStraightToTheLobby) {
  // Told by the application (--server), or set on the boot scene's loader.
  for (bool by_application : {true, false}) {
    SCOPED_TRACE(by_application ? "by the application" : "by the scene");
    eng().set_server(by_application);
    ASSERT_TRUE(eng().scenes().load_now(kBootScene));
    if (!by_application) loader()->Server = true;
    frames(1);
    EXPECT_EQ(loader()->scene, 3);
    EXPECT_TRUE(loader()->Server);
    for (int i = 0; i < 120 && eng().scene().build_index() == kBootScene; ++i) frames(1);
    EXPECT_EQ(eng().scene().build_index(), 3);
    EXPECT_EQ(prefs().get_int("Server"), 1);
  }
}

}  // namespace
}  // namespace frontend_test
