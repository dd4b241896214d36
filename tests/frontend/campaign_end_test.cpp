// The end of the campaign: the finish screen of the last level on the build list offers the
// main menu instead of a next level, and its button goes there.
#include <gtest/gtest.h>

#include <vector>

#include "frontend_fixture.h"
#include "level/custom_levels.h"
#include "level/game_control.h"
#include "support/asset_copy.h"

namespace frontend_test {
namespace {

class CampaignEndTest : public FrontendTest {
 protected:
  // Loads the level and finishes it at once (the records and the finish screen).
  void finish(const std::string& level) {
    ASSERT_TRUE(eng().scenes().load_now(level));
    auto* gc = at("/_Game Setup")->get_component<game::GameControl>();
    ASSERT_NE(gc, nullptr);
    gc->IntroEnabled = false;
    run_for(1.5);
    gc->start_routine(gc->FinishScreen());
    run_for(0.2);
    ASSERT_TRUE(shown("/Canvas/Finish_Screen"));
  }
};

TEST_F(CampaignEndTest, TheLastLevelLeadsBackToTheMenu) {
  // The campaign ends with "1-Hills" here.
  std::vector<engine::BuildEntry> list(eng().scenes().build_list().begin(), eng().scenes().build_list().begin() + 5);
  ASSERT_EQ(list.back().name, "1-Hills");
  eng().scenes().set_build_list(list);
  finish("1-Hills");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Next/Text"), "Main Menu");
  ASSERT_TRUE(engine::click_widget(*at("/Canvas/Finish_Screen/Next")));
  for (int i = 0; i < 300 && eng().scene().name() == "1-Hills"; ++i) frames(1);
  EXPECT_EQ(eng().scene().name(), "StartMenu");
  EXPECT_EQ(prefs().get_int("1Unlock"), 2);
}

TEST_F(CampaignEndTest, AnyOtherLevelOffersTheNextOne) {
  finish("1-Hills");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Next/Text"), "Next Level");
}

}  // namespace
}  // namespace frontend_test

// ---- with custom levels after the campaign -------------------------------------------------

namespace frontend_test {
namespace {

class CustomLevelsEndTest : public testing_support::WithAssetCopy, public CampaignEndTest {
 protected:
  CustomLevelsEndTest() {
    const auto root = assets.path();
    auto list = eng().scenes().build_list();
    for (const char* name : {"Alpha", "Beta"}) {
      std::filesystem::copy_file(root / "scenes/1-Hills.json", root / (std::string("scenes/") + name + ".json"));
      list.push_back({name, std::string("scenes/") + name + ".json"});
    }
    eng().scenes().set_build_list(list);
    std::string error;
    EXPECT_TRUE(game::write_custom_levels(root, {{1, "Alpha", "Alpha"}, {2, "Beta", "Beta"}}, error)) << error;
  }
};

TEST_F(CustomLevelsEndTest, TheCampaignStillEndsAtItsLastLevelAndCustomLevelsLeadOn) {
  finish("10-Desert");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Next/Text"), "Main Menu");
  finish("Alpha");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Next/Text"), "Next Level");
  finish("Beta");
  EXPECT_EQ(text_of("/Canvas/Finish_Screen/Next/Text"), "Main Menu");
}

}  // namespace
}  // namespace frontend_test
