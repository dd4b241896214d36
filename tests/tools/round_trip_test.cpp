// Every shipped scene, opened for editing and saved unchanged, builds back into the same
// objects, value for value; and a second save writes the same text.
#include <fstream>
#include <sstream>

#include "engine/core/scene_compare.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_writer.h"
#include "engine/editor/editor_session.h"
#include "tools/tools_fixture.h"

namespace tools_test {
namespace {

// Takes each build-list entry through an editor session into a temporary file and checks that file
// in two ways. Scenes built from the shipped document and from the saved one must show no first
// difference. The saved file is then opened and saved again, and read_file supplies both outputs
// for a comparison as text.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RoundTripTest : public ToolsTest {};

TEST_F(RoundTripTest, EveryShippedSceneSavesUnchanged) {
  const auto entries = eng().scenes().build_list();
  // The floor of 14 keeps an empty or shortened build list from passing because the loop had
  // little to check.
  ASSERT_GE(entries.size(), 14u);
  for (const auto& entry : entries) {
    SCOPED_TRACE(entry.name);
    std::string error;
    auto doc = engine::read_json_file(eng().assets().resolve(entry.file), error);
    ASSERT_TRUE(doc) << error;
    engine::EditorSession session(eng(), game::level_editor_filter());
    ASSERT_TRUE(session.open_file(eng().assets().resolve(entry.file), entry.name, -1));
    const auto saved = dir().path() / (entry.name + ".json");
    ASSERT_EQ(session.save_as(saved, false, error), engine::SaveOutcome::Saved) << error;

    auto again = engine::read_json_file(saved, error);
    ASSERT_TRUE(again) << error;
    engine::Scene original(&eng(), "Original", false);
    engine::Scene reread(&eng(), "Reread", false);
    engine::build_scene(original, *doc, entry.file);
    engine::build_scene(reread, *again, saved.string());
    EXPECT_EQ(engine::first_difference(original, reread), "");

    // The second save starts from the first save's output, so layout that differs from the shipped
    // text does not fail the comparison.
    ASSERT_TRUE(session.open_file(saved, entry.name, -1));
    const auto second = dir().path() / (entry.name + "-2.json");
    ASSERT_EQ(session.save_as(second, false, error), engine::SaveOutcome::Saved) << error;
    EXPECT_EQ(read_file(saved), read_file(second));
  }
}

}  // namespace
}  // namespace tools_test
