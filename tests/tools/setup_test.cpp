// Setup: the level skeleton, capture of the layout and the rebuild from it.
#include "engine/core/engine.h"
#include "engine/render/light.h"
#include "level/game_control.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

using engine::GameObject;
using engine::Quat;
using engine::Vec3;

// Drives game::Setup through reset, capture, rebuild, delete and revert on the skeleton level,
// then inspects the scene, the captured arrays and the log. All but one of the tests start with
// reset(), because the holder objects they fill or look up by path have to exist first. Parts are
// copied out of the Clone holder by place(), or made as bare objects where only the name matters.
std::vector<std::string> top_level_names(engine::Scene& scene) {
  std::vector<std::string> out;
  for (GameObject* o : scene.roots()) out.push_back(o->name());
  return out;
}

// Switches the holder on just for the copy and leaves it inactive afterwards, the state Clone is
// expected to have after a reset. The part must name a child of the holder, since the lookup
// result is dereferenced directly.
GameObject* place(const char* part, const std::string& name, GameObject* parent, Vec3 at, GameObject& holder) {
  holder.set_active(true);
  GameObject* o = holder.engine().scene().instantiate(*holder.find_child(part), at, Quat::identity(), parent);
  holder.set_active(false);
  o->set_name(name);
  return o;
}

// Compares exactly, with no tolerance, so a captured position has to come back as the same float
// values.
bool same(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class SetupTest : public ToolsTest {
 protected:
  void reset() {
    open();
    // This extra root is absent from the list the first test expects, so Reset must not leave it
    // at the top level.
    eng().scene().create_object("TestingPlane");
    setup().Reset();
  }
  GameObject* holder(const char* name) { return find(std::string("/") + name); }
};

TEST_F(SetupTest, ResetLaysDownTheSkeletonAndLinksTheController) {
  reset();
  // The vector comparison checks order as well as names, so a missing, extra or moved root fails
  // it.
  EXPECT_EQ(top_level_names(eng().scene()),
            (std::vector<std::string>{"_Game Setup", "Clone", "LevelDesign", "Terrain", "Cogs", "Lighting", "Enemy_Tanks",
                                      "Player", "Canvas", "EndPad", "EventSystem", "PlayerCamera", "CNControlCamera"}));
  EXPECT_NE(find("/Lighting/Light1"), nullptr);
  EXPECT_NE(find("/Player/Main Camera"), nullptr);
  EXPECT_TRUE(holder("LevelDesign")->is_static() && holder("Terrain")->is_static() && holder("Lighting")->is_static());
  EXPECT_FALSE(clone()->active_self());
  auto* gc = setup_object()->get_component<game::GameControl>();
  EXPECT_EQ(gc->Clone.get(), clone());
  EXPECT_EQ(gc->Player.get(), holder("Player"));
  // The fixture opens the level with 2 and 10, and the expected code is those two written one
  // after the other.
  EXPECT_EQ(gc->level_code, "210");
  EXPECT_EQ(gc->level_name, "Test Level");
  EXPECT_TRUE(setup().reattach());
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(SetupTest, ResetWithoutTheHolderChangesNothing) {
  open();
  // Only the reference is cleared; the Clone object stays in the scene. Reset therefore has to go
  // by the field and stop before it touches any root.
  setup().Clone.reset();
  const auto before = top_level_names(eng().scene());
  setup().Reset();
  EXPECT_TRUE(log.has_error_containing("Incorrect Setup - Missing Clone Object"));
  EXPECT_EQ(top_level_names(eng().scene()), before);
}

TEST_F(SetupTest, CaptureKeepsThreeCogSlotsAndEveryNameFromE) {
  reset();
  GameObject* tanks = holder("Enemy_Tanks");
  GameObject* e1 = place("Enemy", "Enemy A", tanks, {10, 1, 20}, *clone());
  place("Enemy", "Enemy B", tanks, {30, 2, 40}, *clone());
  // A part below an enemy named from E counts as an enemy position too.
  GameObject* part = eng().scene().create_object("Exhaust", e1);
  part->transform().set_position({11, 1, 21});
  place("Cog", "Cog A", holder("Cogs"), {5, 0, 6}, *clone());
  place("Cog", "Cog B", holder("Cogs"), {7, 0, 8}, *clone());
  setup().getObjects();
  EXPECT_TRUE(log.has_info_containing("Getting objects"));
  // Two placed enemies give three positions, because Exhaust also starts with E. It comes directly
  // after its parent, ahead of Enemy B.
  ASSERT_EQ(setup().SEnemyPos.size(), 3u);
  EXPECT_TRUE(same(setup().SEnemyPos[0], {10, 1, 20}));
  EXPECT_TRUE(same(setup().SEnemyPos[1], {11, 1, 21}));
  EXPECT_TRUE(same(setup().SEnemyPos[2], {30, 2, 40}));
  // Two cogs were placed, yet there are three slots, and the unused last one holds zero.
  ASSERT_EQ(setup().SCogsPos.size(), 3u);
  EXPECT_TRUE(same(setup().SCogsPos[1], {7, 0, 8}));
  EXPECT_TRUE(same(setup().SCogsPos[2], Vec3::zero()));

  // The rebuild makes three cogs, the empty slot's at the origin.
  setup().rebuild(nullptr);
  ASSERT_NE(find("/Cogs/Cog 2"), nullptr);
  EXPECT_TRUE(same(find("/Cogs/Cog 2")->transform().position(), Vec3::zero()));
  EXPECT_EQ(setup().Cogs.size(), 3u);
}

TEST_F(SetupTest, RebuildRestoresPositionsAndNamesExactly) {
  reset();
  // These pointers are used again after the rebuild, so the test relies on the player and the pad
  // being moved in place, not replaced.
  GameObject* player = holder("Player");
  GameObject* pad = holder("EndPad");
  const Vec3 start{31.25f, 4.5f, 17.125f};
  const Quat facing = Quat::euler(0, 37.5f, 0);
  player->transform().set_pose(start, facing);
  pad->transform().set_pose({120, 3, 80}, Quat::euler(0, 90, 0));
  place("Enemy", "Enemy 1", holder("Enemy_Tanks"), {40.5f, 2, 60.75f}, *clone());
  place("Enemy", "Enemy 2", holder("Enemy_Tanks"), {90, 6.25f, 30}, *clone());
  for (int k = 0; k < 3; ++k) place("Cog", "Cog " + std::to_string(k + 1), holder("Cogs"), {float(10 * k), 1, 5}, *clone());
  find("/Lighting/Light1")->get_component<engine::Light>()->intensity = 0.75f;
  // The capture has to come before the moves below, or the rebuild would restore the moved values.
  setup().saveIt(true);

  // The designer moves everything about, then rebuilds from the capture.
  player->transform().set_position({0, 0, 0});
  pad->transform().set_position({1, 1, 1});
  find("/Enemy_Tanks/Enemy 1")->transform().set_position({2, 2, 2});
  find("/Lighting/Light1")->get_component<engine::Light>()->intensity = 3;
  setup().rebuild(nullptr);

  EXPECT_TRUE(same(player->transform().position(), start));
  EXPECT_EQ(player->transform().rotation().x, facing.x);
  EXPECT_EQ(player->transform().rotation().y, facing.y);
  EXPECT_TRUE(same(pad->transform().position(), {120, 3, 80}));
  std::vector<std::string> enemies;
  for (auto* t : holder("Enemy_Tanks")->transform().children()) enemies.push_back(t->game_object().name());
  // Rebuilt enemies are numbered from 0, so the one placed as Enemy 1 returns as Enemy 0. No frame
  // runs in between, so the old ones must already be gone from the holder.
  EXPECT_EQ(enemies, (std::vector<std::string>{"Enemy 0", "Enemy 1"}));
  EXPECT_TRUE(same(find("/Enemy_Tanks/Enemy 0")->transform().position(), {40.5f, 2, 60.75f}));
  EXPECT_TRUE(same(find("/Enemy_Tanks/Enemy 1")->transform().position(), {90, 6.25f, 30}));
  // Cogs were placed at x = 0, 10 and 20. Numbering from 0 makes the third one Cog 2, at x = 20.
  EXPECT_TRUE(same(find("/Cogs/Cog 2")->transform().position(), {20, 1, 5}));
  EXPECT_EQ(find("/Lighting/Light1")->get_component<engine::Light>()->intensity, 0.75f);
  EXPECT_EQ(setup().EnemyTanks.size(), 2u);
  EXPECT_TRUE(log.has_info_containing("2"));
}

TEST_F(SetupTest, RebuildCopiesTheSceneryPresetUnderLevelDesign) {
  reset();
  GameObject* preset = eng().scene().create_object("Saved Scenery");
  eng().scene().create_object("Rock", preset);
  // The offset shows that the copy is put at the origin and does not keep the preset's own
  // position.
  preset->transform().set_position({5, 5, 5});
  setup().rebuild(preset);
  GameObject* copy = find("/LevelDesign/Scenery");
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(same(copy->transform().position(), Vec3::zero()));
  EXPECT_NE(copy->find_child("Rock"), nullptr);
  // Without a preset the rebuild still hands the level to the controller.
  setup_object()->get_component<game::GameControl>()->level_code.clear();
  setup().rebuild(nullptr);
  EXPECT_EQ(setup_object()->get_component<game::GameControl>()->level_code, "210");
}

TEST_F(SetupTest, DeleteRemovesAtMostFiftyInItsOrder) {
  reset();
  // With a limit of 50, the 48 enemies go first, then C0 and C1. C2 and Tree are left over.
  for (int k = 0; k < 48; ++k) eng().scene().create_object("E" + std::to_string(k), holder("Enemy_Tanks"));
  for (int k = 0; k < 3; ++k) eng().scene().create_object("C" + std::to_string(k), holder("Cogs"));
  eng().scene().create_object("Tree", holder("LevelDesign"));
  eng().scene().create_object("Not an enemy", holder("Enemy_Tanks"));
  setup().Delete();
  // The one child left is "Not an enemy", whose name does not start with E.
  EXPECT_EQ(holder("Enemy_Tanks")->transform().child_count(), 1u);
  ASSERT_EQ(holder("Cogs")->transform().child_count(), 1u);
  EXPECT_EQ(holder("Cogs")->transform().children()[0]->game_object().name(), "C2");
  EXPECT_EQ(holder("LevelDesign")->transform().child_count(), 1u);
}

TEST_F(SetupTest, MissingPiecesAreReportedInTheirCases) {
  reset();
  setup().EnemyTanksHolder.reset();
  setup().Delete();
  EXPECT_TRUE(log.has_error_containing("Incorrect setup"));

  // With the object itself gone, reattaching has nothing to find, and capture and rebuild each log
  // their own failure.
  eng().scene().destroy_immediate(*holder("Player"));
  setup().getObjects();
  EXPECT_TRUE(log.has_error_containing("Couldn't reattach to some objects, please reset"));
  EXPECT_TRUE(log.has_error_containing("Failed to get objects because reattching failed"));
  setup().rebuild(nullptr);
  EXPECT_TRUE(log.has_error_containing("Failed to rebuild because reattching failed"));

}

TEST_F(SetupTest, RevertReplacesTheControllerObject) {
  reset();
  setup().level_name = "Saved";
  // The copy is taken between the two assignments, so it carries "Saved" while the live controller
  // goes on to "Changed".
  GameObject* saved = eng().scene().instantiate(*setup_object(), Vec3::zero(), Quat::identity());
  saved->set_name("Saved Setup");
  setup().level_name = "Changed";
  EXPECT_TRUE(setup().revert(saved));
  // The replaced controller is expected to be gone only after a frame has run, so the lookups wait
  // for it.
  eng().run_frame();
  GameObject* now = find("/_Game Setup");
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->get_component<game::Setup>()->level_name, "Saved");
  EXPECT_EQ(find("/_Game Setup (replaced)"), nullptr);
  EXPECT_FALSE(now->get_component<game::Setup>()->revert(nullptr));
  EXPECT_TRUE(log.has_error_containing("Reverting error:"));
}

}  // namespace
}  // namespace tools_test
