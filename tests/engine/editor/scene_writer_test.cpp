// Saving scenes: template copies as the template plus their changes, the check that the
// file builds back into the same objects, refusals that write nothing, and scenes open
// for editing, where nothing runs.
#include <fstream>
#include <sstream>

// The saved text is taken apart with the JSON library itself, independent of the reader.
#include <nlohmann/json.hpp>

#include "engine/core/test_classes.h"
#include "engine/core/engine.h"
#include "engine/core/scene_compare.h"
#include "engine/core/scene_file.h"
#include "engine/core/scene_writer.h"
#include "support/engine_fixture.h"
#include "support/json_document.h"

namespace core_test {
namespace {

using nlohmann::json;

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SceneWriterTest : public ::testing::Test {
 protected:
  SceneWriterTest() {
    register_test_classes();
    assets_.write("t.json", R"({"name": "Tank", "tag": "enemy", "components": [{"type": "Recorder", "speed": 2}],
      "children": [{"name": "Turret", "components": [{"type": "Recorder", "buddy": "/"}]}]})");
    auto options = testing_support::EngineTest::default_options(profile_.path());
    options.asset_dir = assets_.path();
    engine_ = std::make_unique<engine::Engine>(options);
  }

  // Builds the document into a scene that does not run.
  engine::Scene& build(const engine::JsonDocument& doc) {
    scene_ = std::make_unique<engine::Scene>(engine_.get(), "Test", false);
    EXPECT_TRUE(engine::build_scene(*scene_, doc, "test"));
    return *scene_;
  }

  testing_support::TempDir profile_, assets_;
  std::unique_ptr<engine::Engine> engine_;
  std::unique_ptr<engine::Scene> scene_;
  engine::LogCapture log;
};

const engine::JsonDocument kScene = testing_support::json_document(R"({"objects": [
  {"name": "A", "template": "t.json", "position": [1, 2.5, 3], "rotation": [0, 90, 0],
   "overrides": {"Turret": {"components": [{"type": "Recorder", "label": "aimed"}]}},
   "children": [{"name": "Flag", "components": [{"type": "Recorder", "counter": 4}]}]},
  {"name": "B", "components": [{"type": "Recorder", "buddy": "/A/Turret", "numbers": [1, 2], "speed": 0.1}]}
]})");

TEST_F(SceneWriterTest, TemplateCopiesAreSavedAsTheirChanges) {
  engine::Scene& scene = build(kScene);
  const std::string text = engine::scene_document_text(scene.roots());
  const json saved = json::parse(text);
  const json& a = saved["objects"][0];
  EXPECT_EQ(a["template"], "t.json");
  EXPECT_FALSE(a.contains("tag"));         // the template's own
  EXPECT_FALSE(a.contains("components"));  // unchanged from the template
  EXPECT_EQ(a["rotation"], json::parse("[0, 90, 0]"));
  EXPECT_EQ(a["overrides"]["Turret"]["components"][0]["label"], "aimed");
  EXPECT_EQ(a["children"][0]["name"], "Flag");
  EXPECT_EQ(saved["objects"][1]["components"][0]["buddy"], "/A/Turret");
  EXPECT_EQ(saved["objects"][1]["components"][0]["speed"], 0.1);
  // Built again, it is the same scene, value for value.
  engine::Scene again(engine_.get(), "Again", false);
  engine::build_scene(again, testing_support::json_document(text), "saved");
  EXPECT_EQ(engine::first_difference(scene, again), "");
  EXPECT_EQ(again.find_path("/A")->template_source()->key(), "t.json");
}

TEST_F(SceneWriterTest, ASaveThatWouldLoseSomethingRefusesAndKeepsTheOldFile) {
  const auto file = profile_.path() / "level.json";
  struct Case {
    const char* what;
    std::function<void(engine::Scene&)> change;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"a template part removed",
       [](engine::Scene& s) {
         s.destroy_immediate(*s.find_path("/A/Flag"));
         s.destroy_immediate(*s.find_path("/A/Turret"));
       },
       "removed"},
      {"a reference no path can name",
       [](engine::Scene& s) {
         // Two children of one name: a path reaches only the first.
         engine::GameObject* b = s.find_path("/B");
         s.create_object("Twin", b);
         engine::GameObject* second = s.create_object("Twin", b);
         b->get_component<Recorder>()->buddy = second;
       },
       "cannot express"},
      {"a value JSON has no number for",
       [](engine::Scene& s) { s.find_path("/B")->get_component<Recorder>()->speed = std::numeric_limits<float>::infinity(); },
       "cannot express"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(file) << "old contents";
    engine::Scene& scene = build(kScene);
    c.change(scene);
    std::string error;
    EXPECT_FALSE(engine::save_scene_file(scene, file, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(slurp(file), "old contents");
  }
}

TEST_F(SceneWriterTest, SavingReplacesTheFileWholeAndLeavesNothingBeside) {
  const auto file = profile_.path() / "level.json";
  std::ofstream(file) << "old contents";
  std::string error;
  ASSERT_TRUE(engine::save_scene_file(build(kScene), file, error)) << error;
  EXPECT_EQ(json::parse(slurp(file))["objects"].size(), 2u);
  for (auto& e : std::filesystem::directory_iterator(profile_.path()))
    EXPECT_EQ(e.path().filename().string().find(".saving"), std::string::npos) << e.path();
  // A folder that cannot be written is an error, not a half-written file.
  EXPECT_FALSE(engine::replace_file_atomically("/proc/ironcog-no/level.json", "x", error));
}

TEST_F(SceneWriterTest, ATemplateSavesWithPathsFromItsRoot) {
  engine::Scene& scene = build(kScene);
  const auto file = assets_.path() / "saved.json";
  engine::GameObject* b = scene.find_path("/B");
  std::string error;
  // B's buddy is outside B: a template cannot point there, and leaves it empty.
  ASSERT_TRUE(engine::save_template_file(*b, file, error)) << error;
  EXPECT_TRUE(json::parse(slurp(file))["components"][0]["buddy"].is_null());
  EXPECT_TRUE(log.has_info_containing("1 reference from B to objects outside it is left empty"));
  EXPECT_EQ(b->get_component<Recorder>()->buddy.get(), scene.find_path("/A/Turret"));  // the scene keeps it
  b->get_component<Recorder>()->buddy = b;
  ASSERT_TRUE(engine::save_template_file(*b, file, error)) << error;
  EXPECT_EQ(json::parse(slurp(file))["components"][0]["buddy"], "/");
  EXPECT_EQ(json::parse(slurp(file))["name"], "B");
}

TEST_F(SceneWriterTest, ASceneOpenForEditingHoldsStill) {
  journal().clear();
  ASSERT_TRUE(engine_->scenes().edit_now(kScene, "Edit", profile_.path() / "e.json", -1,
                                        [](const engine::ClassInfo&) { return false; }));
  engine_->run_frames(10);
  engine::Scene& scene = engine_->scene();
  EXPECT_TRUE(scene.editing());
  // Found by name like a running level, but no behaviour was created or called.
  ASSERT_NE(scene.find("Turret"), nullptr);
  auto* r = scene.find_path("/B")->get_component<Recorder>();
  EXPECT_EQ(r->creates + r->starts + r->frames + r->physics_steps, 0);
  EXPECT_TRUE(journal().empty());
  // What the filter allows comes to life.
  ASSERT_TRUE(engine_->scenes().edit_now(kScene, "Edit", profile_.path() / "e.json", -1,
                                        [](const engine::ClassInfo& c) { return c.name() == "Recorder"; }));
  engine_->run_frame();
  EXPECT_EQ(engine_->scene().find_path("/B")->get_component<Recorder>()->creates, 1);
}

}  // namespace
}  // namespace core_test
