// The small behaviours: the wandering menu tanks, the frame-time read-out, the way back to
// the boot scene and the store reset.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/screen.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"
#include "engine/ui/immediate.h"
#include "frontend/fps_display.h"
#include "frontend/scene_actions.h"
#include "frontend/tank_wander.h"
#include "frontend_fixture.h"

namespace frontend_test {
namespace {

using engine::Vec3;

// Exercises small scene components one at a time. The tank and read-out tests build their objects
// by hand, the credits test loads a real scene and clicks its button, and the reset test runs the
// component before it starts the menu. The virtual clock moves a sixtieth of a second per frame,
// so a component needs at least one frame to start before its effect can be checked.
class SceneryTest : public FrontendTest {};

TEST_F(SceneryTest, ATankPicksANewPlaceNearItAfterItsStartThenEveryThreeSeconds) {
  engine::GameObject* ground = make("Ground");
  ground->transform().set_position({0, -0.5f, 0});
  ground->add_component<engine::BoxCollider>()->set_size({400, 1, 400});
  make("Settings")->add_component<engine::NavSettings>()->set_agent_radius(1);
  engine::GameObject* tank = make("Tank");
  auto* agent = tank->add_component<engine::NavMeshAgent>();
  agent->set_speed(6);
  tank->add_component<frontend::TankWander>()->start = 2;

  struct Pick {
    double time;
    Vec3 from, to;
  };
  std::vector<Pick> picks;
  frames(1);  // the scene's first frame: the tank starts
  const double started = eng().clock().time();
  Vec3 last_destination = agent->destination();
  Vec3 position = tank->transform().position();
  // The window holds the picks at about 2, 5, 8 and 11 s; the next would come at 14 s, so exactly
  // four are expected.
  while (eng().clock().time() < started + 12.5) {
    frames(1);
    if (!(agent->destination() == last_destination)) {
      picks.push_back({eng().clock().time(), position, agent->destination()});
      last_destination = agent->destination();
    }
    // Recorded after the comparison, so a pick seen in the next frame is paired with the tank's
    // position before that frame.
    position = tank->transform().position();
  }
  ASSERT_EQ(picks.size(), 4u);
  const double frame = 1.0 / 60;
  for (size_t i = 0; i < picks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(picks[i].time - started, 2 + 3.0 * double(i), frame);
    // Within the 60 x 60 square centred on where the tank was when it chose.
    EXPECT_LE(std::abs(picks[i].to.x - picks[i].from.x), 30.0f);
    EXPECT_LE(std::abs(picks[i].to.z - picks[i].from.z), 30.0f);
  }
  // It drives there.
  EXPECT_GT((tank->transform().position() - Vec3(0, 0, 0)).length(), 1.0f);
}

// The menu's camera rests above the ground between two lines of its grid: a line of cells
// running straight away under the camera is drawn as a seam down the middle of the screen,
// the triangles on its two sides lit differently (the gallery's main menu showed one).
TEST_F(SceneryTest, TheMenuCameraRestsBetweenTheGroundsGridLines) {
  start_menu();
  wait_until_ready();
  const auto terrains = eng().scene().find_components<engine::Terrain>(true);
  ASSERT_EQ(terrains.size(), 1u);
  const engine::Terrain& ground = *terrains.front();
  const float cell = ground.data->cell_size_x();
  const float camera_x = at("/CameraMove/Main Camera")->transform().position().x;
  const float across = (camera_x - ground.transform().position().x) / cell;
  const float from_line = std::abs(across - std::round(across));  // in cells: 0 on a line, 0.5 midway
  EXPECT_GE(from_line, 0.25f) << "the camera at x " << camera_x << " looks along a line of the ground's grid";
}

TEST_F(SceneryTest, AFrameTimeReadOutSettlesOnSixtyFramesPerSecond) {
  engine::Screen::of(eng()).set_resolution(1920, 1080, false);
  auto* display = make("Frame Time")->add_component<frontend::FPSDisplay>();
  frames(44);
  EXPECT_NEAR(display->deltaTime, 1.0f / 60, 0.01f / 60);
  frames(76);
  const auto& labels = engine::ui::labels_this_frame(eng());
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].text, "16.7 ms (60 fps)");
  EXPECT_EQ(labels[0].font_size, 43);
  EXPECT_EQ(labels[0].rect.x, 0);
  EXPECT_EQ(labels[0].rect.y, 0);
  EXPECT_EQ(labels[0].rect.width, 1920);
  EXPECT_EQ(labels[0].rect.height, 21);
  EXPECT_EQ(labels[0].color, engine::Color(0, 0, 0.5f, 1));
  EXPECT_EQ(labels[0].alignment, engine::TextAnchor::UpperLeft);
}

TEST_F(SceneryTest, FrameTimesAreWrittenWithOneDecimalAndWholeFrames) {
  // A time t in seconds is written as 1000 t and 1 / t: a sixtieth gives 16.67, shown as 16.7, and
  // 60.
  EXPECT_EQ(frontend::format_frame_time(1.0f / 60), "16.7 ms (60 fps)");
  EXPECT_EQ(frontend::format_frame_time(0.02f), "20.0 ms (50 fps)");
  EXPECT_EQ(frontend::format_frame_time(1.0f / 30), "33.3 ms (30 fps)");
  EXPECT_EQ(frontend::format_frame_time(0.25f), "250.0 ms (4 fps)");
  // Zero has no frame rate, so dashes take the place of a division by zero.
  EXPECT_EQ(frontend::format_frame_time(0), "- ms (- fps)");
}

TEST_F(SceneryTest, TheCreditsGoBackThroughTheBootToTheMenu) {
  ASSERT_TRUE(eng().scenes().load_now("Credits"));
  frames(1);
  EXPECT_TRUE(engine::click_widget(*at("/Canvas/Panel/Back")));
  frames(1);
  EXPECT_EQ(eng().scene().build_index(), kBootScene);
  // At most two seconds of frames, so a boot that never moves on fails the check below instead of
  // hanging.
  for (int i = 0; i < 120 && eng().scene().build_index() == kBootScene; ++i) frames(1);
  EXPECT_EQ(eng().scene().build_index(), kMenuScene);
}

TEST_F(SceneryTest, AResetClearsTheStoreAndTheMenuStartsAfresh) {
  prefs().set_int("Version", 2);
  prefs().set_int("Points", 900);
  prefs().set_int("1Unlock", 6);
  prefs().set_string("Username", "Tank4");
  make("Reset")->add_component<frontend::ResetStuff>();
  frames(1);
  EXPECT_TRUE(prefs().all().empty());
  start_menu();
  // With "Version" gone the menu writes its first-start keys: the unlock falls from 6 to 1, and
  // the points and name stay away.
  EXPECT_EQ(dump_prefs(), "1Unlock=1\nQuality=4\nSensitivity=40\nVersion=2\nVolume=70\n");
}

}  // namespace
}  // namespace frontend_test
