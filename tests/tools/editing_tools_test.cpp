// EditingTools and the level controller's reattach.
#include "engine/core/engine.h"
#include "level/game_control.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

using engine::GameObject;

std::vector<std::string> child_names(GameObject* o) {
  std::vector<std::string> out;
  for (auto* t : o->transform().children()) out.push_back(t->game_object().name());
  return out;
}

class EditingToolsTest : public ToolsTest {};

// This Reset differs from the one on Setup: it leaves TestingPlane in place, makes no LevelDesign
// and lays one sample enemy and one sample cog.
TEST_F(EditingToolsTest, ResetKeepsTheTestingPlaneAndLaysTwoLightsAndSamples) {
  open();
  eng().scene().create_object("TestingPlane");
  tools().Reset();
  EXPECT_NE(find("/TestingPlane"), nullptr);
  EXPECT_EQ(find("/LevelDesign"), nullptr);
  EXPECT_EQ(child_names(find("/Lighting")), (std::vector<std::string>{"Light1", "Light2"}));
  const engine::Quat r = find("/Lighting/Light2")->transform().rotation();
  // The expected rotation is the quaternion with x 50, y 180 and w 50 scaled to unit length, not
  // Euler angles in degrees. n is the root of 37400, about 193.39, so x and w come to about 0.2585
  // and y to about 0.9308.
  const float n = std::sqrt(50.0f * 50 + 180.0f * 180 + 50.0f * 50);
  EXPECT_NEAR(r.x, 50 / n, 1e-6);
  EXPECT_NEAR(r.y, 180 / n, 1e-6);
  EXPECT_NEAR(r.w, 50 / n, 1e-6);
  EXPECT_EQ(child_names(find("/Enemy_Tanks")), (std::vector<std::string>{"Enemy1"}));
  EXPECT_EQ(child_names(find("/Cogs")), (std::vector<std::string>{"Cog1"}));
  EXPECT_TRUE(tools().reattach());
  EXPECT_EQ(setup_object()->get_component<game::GameControl>()->Clone.get(), clone());
}

TEST_F(EditingToolsTest, SaveRefreshesTheHolderFromTheScene) {
  open();
  tools().Reset();
  find("/Player")->set_name("Player");
  // The sample is moved so that the saved Enemy template can be told from the old one: its x must
  // come out as 3.
  find("/Enemy_Tanks/Enemy1")->transform().set_position({3, 4, 5});
  tools().Save();
  GameObject* holder = find("/Clone");
  ASSERT_NE(holder, nullptr);
  EXPECT_FALSE(holder->active_self());
  EXPECT_EQ(child_names(holder), (std::vector<std::string>{"bullet", "Bolt", "Nut", "Player", "PlayerCamera", "Enemy",
                                                           "Light", "Canvas", "EndPad", "Cog", "CNControlCameraCopy"}));
  EXPECT_FLOAT_EQ(holder->find_child("Enemy")->transform().position().x, 3);
  // The other tools follow the new holder.
  EXPECT_EQ(setup().Clone.get(), holder);
  EXPECT_EQ(setup_object()->get_component<game::GameControl>()->Clone.get(), holder);
  EXPECT_TRUE(setup().reattach());
}

TEST_F(EditingToolsTest, SaveWithAnEmptyHolderKeepsTheTemplates) {
  open();
  tools().Reset();
  // Cog1 is the only cog, so Save has nothing to take the Cog template from and must give up as a
  // whole.
  eng().scene().destroy_immediate(*find("/Cogs/Cog1"));
  // Held from before Save: the same pointer afterwards shows that the holder was not replaced, and
  // 11 children that no template was dropped.
  GameObject* before = clone();
  tools().Save();
  EXPECT_TRUE(log.has_error_containing("Templates not saved"));
  EXPECT_EQ(clone(), before);
  EXPECT_EQ(clone()->transform().child_count(), 11u);
  EXPECT_FALSE(clone()->active_self());
}

TEST_F(EditingToolsTest, ReattachReportsWhatIsMissing) {
  open();
  EXPECT_FALSE(tools().reattach());  // a skeleton not laid down yet
  EXPECT_TRUE(log.has_error_containing("Couldn't reattach to some objects, please reset"));
  tools().Clone.reset();
  // clone() looks in the scene, not at the link cleared above, so it still finds the holder. With
  // no link and an inactive holder, reattach can't restore the link by itself.
  clone()->set_active(false);
  EXPECT_FALSE(tools().reattach());
  EXPECT_TRUE(log.has_error_containing("Cannot attach to Clone, please do it manually"));
}

TEST_F(EditingToolsTest, ControllerReattachRecomputesTheCodeEvenWithoutTheHolder) {
  open();
  auto* gc = setup_object()->get_component<game::GameControl>();
  gc->Clone.reset();
  // A wrong value put in beforehand shows that reattach computes the code before it fails on the
  // missing holder.
  gc->level_code = "stale";
  EXPECT_FALSE(gc->reattach());
  EXPECT_TRUE(log.has_error_containing("Clone is null, you need to reference it in the GameControl component!"));
  // The code is the two level numbers given to new_level_document written one after the other: 2
  // and 10 make 210.
  EXPECT_EQ(gc->level_code, "210");
  // With the holder but no skeleton, the missing objects are reported.
  gc->Clone = clone();
  EXPECT_FALSE(gc->reattach());
  EXPECT_TRUE(log.has_error_containing("Couldn't reattach to some objects, please reset"));
  // Setup's Reset creates the objects the failed call missed, so the same controller now links.
  setup().Reset();
  EXPECT_TRUE(gc->reattach());
  EXPECT_TRUE(gc->BulletClone);
  EXPECT_EQ(gc->BulletClone->key(), "templates/shell.json");
  EXPECT_NE(gc->UI.get(), nullptr);
  EXPECT_NE(gc->TheCamera.get(), nullptr);
}

}  // namespace
}  // namespace tools_test
