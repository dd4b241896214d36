// Scene and template files a hostile or unlucky user could write: each is refused or
// loaded in part with an error naming the file and the field, never a crash or a hang.
#include <gtest/gtest.h>

#include "engine/core/registry.h"
#include "engine/core/scene_file.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;
using core_test::Recorder;

namespace {

// Builds a chain in which L0 holds L1, L1 holds L2 and so on, with an empty object at the bottom.
// Every step adds two levels of JSON, an object and its children array, so a depth of 200 gives 2
// + 400 + 1 = 403 levels.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += R"({"name": "L)" + std::to_string(i) + R"(", "children": [)";
  text += "{}";
  for (int i = 0; i < depth; ++i) text += "]}";
  return R"({"objects": [)" + text + "]}";
}

// A reference field whose value is arrays nested `depth` deep.
std::string nested_reference(int depth) {
  return R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "buddy": )" + std::string(depth, '[') +
         std::string(depth, ']') + "}]}]}";
}

// The rows below fill these fields by position, so a change of their order has to be made in the
// table as well.
struct HostileCase {
  const char* what;                                          // the test's name
  std::string scene;                                         // scenes/s.json
  std::vector<std::pair<std::string, std::string>> others;  // further files under the asset folder
  bool loads;                                                // false: refused, the old scene stays
  const char* error;                                         // a line containing this is logged
};

// The rows with loads false are those whose text fails as JSON: a number beyond a double, or more
// than 512 nested values. In the others the document parses and just the faulty field, template or
// branch is given up. The 200 nested objects make 403 levels, within the parser's limit, so it is
// the scene's own limit of 100 objects that stops them. 4294967297 is 2^32 + 1 and would turn into
// layer 1 if cut to 32 bits.
const HostileCase kHostileCases[] = {
    {"NumberBeyondADouble", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})", {}, false,
     "s.json: not valid JSON"},
    {"TemplateIsItself", R"({"objects": [{"template": "t/self.json"}]})",
     {{"t/self.json", R"({"template": "t/self.json"})"}}, true, "cannot include itself (t/self.json -> t/self.json)"},
    {"TemplateIncludesItselfThroughAChild", R"({"objects": [{"template": "t/self.json"}]})",
     {{"t/self.json", R"({"name": "Loop", "children": [{"name": "Kid", "children": [{"template": "t/self.json"}]}]})"}},
     true, "cannot include itself"},
    {"TemplatesIncludeEachOther", R"({"objects": [{"template": "t/a.json"}]})",
     {{"t/a.json", R"({"name": "A", "children": [{"template": "t/b.json"}]})"},
      {"t/b.json", R"({"name": "B", "children": [{"template": "t/a.json"}]})"}},
     true, "(t/a.json -> t/b.json -> t/a.json)"},
    {"ObjectsNestedTwoHundredDeep", nested_objects(200), {}, true, "object \"L99\": objects nested more than 100 deep"},
    {"ObjectsNestedTenThousandDeep", nested_objects(10000), {}, false, "values nested more than 512 deep"},
    {"ValueNestedTwoHundredThousandDeep", nested_reference(200000), {}, false, "values nested more than 512 deep"},
    {"ValueNestedSixtyThousandDeep", nested_reference(60000), {}, false, "values nested more than 512 deep"},
    {"WholeNumberBeyond32Bits", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 3e9}]}]})",
     {}, true, "field \"counter\": whole number out of range"},
    {"WholeNumberBeyond64Bits",
     R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "numbers": [1, 18446744073709551615]}]}]})", {}, true,
     "field \"numbers\": item 1: whole number out of range"},
    {"BelowTheSmallestInteger",
     R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": -2147483649}]}]})", {}, true,
     "whole number out of range"},
    {"FractionForAWholeNumber", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "counter": 2.5}]}]})",
     {}, true, "field \"counter\": expected a whole number"},
    {"FloatFieldBeyondAFloat", R"({"objects": [{"name": "A", "components": [{"type": "Recorder", "speed": 1e300}]}]})",
     {}, true, "field \"speed\": a number too large for the field"},
    {"VectorBeyondAFloat", R"({"objects": [{"name": "A", "position": [0, 1e39, 0]}]})", {}, true,
     "field \"position\": a number too large"},
    {"SingleNumberScaleBeyondAFloat", R"({"objects": [{"name": "A", "scale": 1e39}]})", {}, true,
     "field \"scale\": a number too large"},
    {"LayerThatWouldWrap", R"({"objects": [{"name": "A", "layer": 4294967297}]})", {}, true,
     "field \"layer\": expected a whole number from 0 to 31"},
    {"AbsoluteTemplatePath", R"({"objects": [{"template": "/dev/zero"}]})", {}, true,
     "\"/dev/zero\" is not a file under the asset folder"},
    {"TemplatePathOutOfTheAssetFolder", R"({"objects": [{"template": "t/../../outside.json"}]})", {}, true,
     "is not a file under the asset folder"},
    {"FolderForATemplate", R"({"objects": [{"template": "t"}]})", {{"t/x.json", "{}"}}, true, "not a file"},
};

// gtest finds this through the namespace of HostileCase, so the two must stay together. Without it
// a failing case would be shown as the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.what; }

class HostileScenes : public ::testing::TestWithParam<HostileCase> {
 protected:
  HostileScenes() {
    core_test::register_test_classes();
    auto options = testing_support::EngineTest::default_options(profile_.path());
    // Has to be set before the engine is built from these options.
    options.asset_dir = assets_.path();
    engine_ = std::make_unique<Engine>(options);
  }
  // Members are destroyed in reverse order, so the engine goes first, while its folders and the
  // log capture still exist.
  testing_support::TempDir profile_, assets_;
  LogCapture log_;
  std::unique_ptr<Engine> engine_;
};

TEST_P(HostileScenes, AreRefusedOrLoadedInPartWithAnErrorNamingTheFileAndField) {
  const HostileCase& c = GetParam();
  // A good scene is loaded first, so that a refusal shows: the current scene is then still called
  // "Before" instead of "S".
  assets_.write("scenes/before.json", R"({"objects": [{"name": "Before"}]})");
  assets_.write("scenes/s.json", c.scene);
  for (const auto& [file, text] : c.others) assets_.write(file, text);
  engine_->scenes().set_build_list({{"Before", "scenes/before.json"}, {"S", "scenes/s.json"}});
  ASSERT_TRUE(engine_->scenes().load_now("Before"));

  EXPECT_EQ(engine_->scenes().load_now("S"), c.loads) << c.what;
  EXPECT_EQ(engine_->scene().name(), c.loads ? "S" : "Before") << c.what;
  EXPECT_TRUE(log_.has_error_containing(c.error)) << c.what << "; logged: "
                                                  << (log_.errors().empty() ? "nothing" : log_.errors().front());
  // Holds for every error logged, not just the expected one: a message without a file name would
  // leave the user searching.
  for (const auto& line : log_.errors()) EXPECT_NE(line.find(".json"), std::string::npos) << line;
  // A scene loaded in part must also survive being run, not just being built.
  engine_->run_frames(2);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, HostileScenes, ::testing::ValuesIn(kHostileCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(HostileSceneValues, FieldsKeepTheirValueWhenTheFileGivesOneOutOfRange) {
  core_test::register_test_classes();
  testing_support::TempDir profile;
  Engine eng(testing_support::EngineTest::default_options(profile.path()));
  LogCapture log;
  std::string error;
  // 2147483648 is one more than a 32-bit int can hold and 1e39 is too large for a float, whereas
  // -2147483648 just fits. The 2.0 is taken as the whole number 2, as its fraction is zero.
  auto doc = parse_json_text(
      R"({"objects": [{"name": "A", "scale": 2, "components": [{"type": "Recorder", "counter": 2147483648, "speed": 1e39,
          "numbers": [1, 2.0, -2147483648]}]}]})",
      "values.json", error);
  ASSERT_TRUE(doc) << error;
  // Refused fields do not make the build fail: counter keeps its default of 0 and speed its 1.5.
  ASSERT_TRUE(build_scene(eng.scene(), *doc, "values.json"));
  GameObject* a = eng.scene().find("A");
  auto* r = a->get_component<Recorder>();
  EXPECT_EQ(r->counter, 0);
  EXPECT_FLOAT_EQ(r->speed, 1.5f);
  EXPECT_EQ(r->numbers, (std::vector<int>{1, 2, INT32_MIN}));
  // A single number for the scale applies to all three axes.
  EXPECT_EQ(a->transform().local_scale(), Vec3(2, 2, 2));
}

}  // namespace
