// MultiplayerControl, the simpler controller a designer may place in a multiplayer level.
#include "engine/render/quality.h"
#include "host_match_fixture.h"
#include "match/multiplayer_control.h"

namespace match_test {
namespace {

class MultiplayerControlTest : public MatchTest {
 protected:
  // Hosts first, since the setup object is looked up in the running match's scene; the one frame
  // then lets the new component start up before a test reads its fields.
  game::MultiplayerControl* place() {
    host();
    auto* mc = find_object_setup()->add_component<game::MultiplayerControl>();
    frames(1);
    return mc;
  }
  engine::GameObject* find_object_setup() { return find_path("/_Game Setup"); }
};

TEST_F(MultiplayerControlTest, ItKeepsAPlainParticipantListByWholeNames) {
  game::MultiplayerControl* mc = place();
  EXPECT_EQ(mc->NetworkControl.get(), manager);
  EXPECT_EQ(mc->lives, 3);
  engine::GameObject* ann = eng().scene().create_object("Player Ann");
  EXPECT_TRUE(mc->CheckName("Player Ann"));
  const auto list = mc->AddPlayer(ann);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].get(), ann);
  // CheckName answers true for a free name, so the same call turns false once AddPlayer has listed
  // the tank.
  EXPECT_FALSE(mc->CheckName("Player Ann"));
  EXPECT_TRUE(mc->CheckName("Ann")) << "the whole object name counts";
}

TEST_F(MultiplayerControlTest, ItsSettingsUseTheMatchPresetsAndLeaveTheFarClip) {
  game::MultiplayerControl* mc = place();
  auto* camera = gc()->TheCamera.get();
  ASSERT_NE(camera, nullptr);
  const float far_clip = camera->far_clip_plane;
  mc->ApplySettings(45, 80, 2, true);
  // Shadow distance follows the quality level, 60 at level 2 and 100 at level 4 below; the 80
  // passed in changes neither it nor the far clip.
  EXPECT_FLOAT_EQ(engine::QualitySettings::of(eng()).shadow_distance, 60);
  EXPECT_FLOAT_EQ(camera->far_clip_plane, far_clip);
  EXPECT_EQ(prefs().get_int(keys::Quality), 2);
  EXPECT_EQ(prefs().get_int(keys::Sensitivity), 45);

  // With a local tank the turning speed follows, in fractions.
  engine::GameObject* tank = eng().scene().find_path("/Player");
  tank->set_active(true);
  mc->SetLocalPlayer(tank);
  EXPECT_TRUE(log.has_info_containing("Activate"));
  mc->ApplySettings(45, 80, 4, true);
  // 45 / 20 = 2.25; whole-number division would give 2, so this catches a lost fraction.
  EXPECT_FLOAT_EQ(mc->playerScript->rotatespeed, 2.25f);
  EXPECT_FLOAT_EQ(engine::QualitySettings::of(eng()).shadow_distance, 100);
}

TEST_F(MultiplayerControlTest, QuittingLeavesTheMatch) {
  game::MultiplayerControl* mc = place();
  mc->QuitGame();
  EXPECT_TRUE(log.has_info_containing("failed to stop broadcasting")) << "no advertiser beside it";
  // The failed broadcast stop is only logged: QuitGame must still go on to shut the client down.
  EXPECT_FALSE(manager->is_client_active());
}

}  // namespace
}  // namespace match_test
