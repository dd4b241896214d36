// The editor's session on a shipped level: edits and their undo, dropping onto the
// terrain, picking by mesh, and a save that refuses to lose a template's part.
#include <fstream>
#include <sstream>

#include "engine/editor/editor_session.h"
#include "engine/editor/picking.h"
#include "engine/render/terrain.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

using engine::GameObject;
using engine::Vec3;

// Tests find objects by path again after an undo, because an undo builds the scene anew and a
// pointer taken before it may no longer hold.
class EditorSessionTest : public ToolsTest {
 protected:
  EditorSessionTest() : session(eng(), game::level_editor_filter()) {}
  void open_hills() {
    const auto& entry = eng().scenes().build_list()[size_t(eng().scenes().index_of("1-Hills"))];
    // A copy, so that saving never touches the shipped file.
    file = dir().path() / "1-Hills.json";
    // Without options copy_file throws when the target exists, so a test opens the level once.
    std::filesystem::copy_file(eng().assets().resolve(entry.file), file);
    // A failed ASSERT here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(session.open_file(file, "1-Hills", -1));
  }
  std::string contents() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  engine::EditorSession session;
  std::filesystem::path file;
};

TEST_F(EditorSessionTest, EveryEditIsUndoneInTurn) {
  open_hills();
  GameObject* player = find("/Player");
  const Vec3 start = player->transform().position();
  session.move_to(*player, {50, 3, 60});
  session.turn(*find("/Player"), 90);
  GameObject* copy = session.duplicate(*find("/Enemies/Enemy 1"));
  EXPECT_EQ(copy->parent(), find("/Enemies"));
  // The level has three enemies, so the copy makes four.
  EXPECT_EQ(find("/Enemies")->transform().child_count(), 4u);
  session.remove(*find("/Cogs/Cog 2"));
  EXPECT_EQ(find("/Cogs/Cog 2"), nullptr);
  EXPECT_TRUE(session.dirty());
  EXPECT_EQ(session.history().size(), 4u);

  // Undo runs newest first: this one brings back Cog 2, the next takes away the copied enemy, and
  // the last two reverse the turn and the move.
  EXPECT_TRUE(session.undo());
  EXPECT_NE(find("/Cogs/Cog 2"), nullptr);
  EXPECT_TRUE(session.undo());
  EXPECT_EQ(find("/Enemies")->transform().child_count(), 3u);
  EXPECT_TRUE(session.undo());
  EXPECT_TRUE(session.undo());
  const Vec3 back = find("/Player")->transform().position();
  EXPECT_EQ(back.x, start.x);
  EXPECT_EQ(back.z, start.z);
  // Four edits, four undos: a fifth finds nothing and says so.
  EXPECT_FALSE(session.undo());
  // Undone to the start, the scene is the file again.
  std::string error;
  ASSERT_EQ(session.save(false, error), engine::SaveOutcome::Saved) << error;
}

TEST_F(EditorSessionTest, DropPutsAnObjectOnTheTerrain) {
  open_hills();
  GameObject* cog = find("/Cogs/Cog 1");
  // Set directly on the transform, far from the expected height, so that only the drop can account
  // for the y checked below.
  cog->transform().set_position({62, 40, 70});
  ASSERT_TRUE(session.drop(*cog));
  auto* terrain = find("/Terrain")->get_component<engine::Terrain>();
  EXPECT_FLOAT_EQ(cog->transform().position().y, terrain->sample_height({62, 0, 70}));
  // Guards the check above, which would also pass if both heights were zero.
  EXPECT_GT(cog->transform().position().y, 0.0f);
}

TEST_F(EditorSessionTest, APickFindsTheMeshUnderTheRay) {
  open_hills();
  GameObject* pad = find("/EndPad");
  // Straight above the pad's origin, so the downward ray must meet it and the upward ray from the
  // same point meets nothing.
  const Vec3 above = pad->transform().position() + Vec3(0, 30, 0);
  auto hit = engine::pick_mesh(eng().scene(), {above, {0, -1, 0}});
  ASSERT_TRUE(hit);
  // The pad or one of its parts; nothing else stands over it.
  GameObject* o = hit->object;
  while (o->parent()) o = o->parent();
  EXPECT_EQ(o, pad);
  EXPECT_FALSE(engine::pick_mesh(eng().scene(), {above, {0, 1, 0}}));
}

TEST_F(EditorSessionTest, ASaveThatWouldLoseATemplatePartRefuses) {
  open_hills();
  const std::string before = contents();
  session.remove(*find("/Player/CameraAnchor"));
  std::string error;
  EXPECT_EQ(session.save(false, error), engine::SaveOutcome::Refused);
  EXPECT_NE(error.find("removed"), std::string::npos) << error;
  // A refusal leaves the file as it was and the edit still unsaved.
  EXPECT_EQ(contents(), before);
  EXPECT_TRUE(session.dirty());
  session.undo();
  // With the anchor back, the same call goes through, so the missing part was the reason for the
  // refusal.
  EXPECT_EQ(session.save(false, error), engine::SaveOutcome::Saved) << error;
}

}  // namespace
}  // namespace tools_test
