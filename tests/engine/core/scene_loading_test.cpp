/*
 * Writes scene and template files into a temporary asset folder, loads them through the engine and
 * checks the objects that come out. A test first writes its files, then lists them in the build
 * list, then loads by name or index; find_object and find_path look in whichever scene is current
 * at that moment. The tests follow references and overrides through templates, check what is left
 * after bad input, and pin down when the old scene gives way to the new one. Some also read a
 * journal of component events, which is shared between tests.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/registry.h"
#include "engine/core/scene_file.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;
using core_test::Passive;
using core_test::Recorder;

namespace {

// Scenes and templates written into a temporary asset folder.
class SceneLoading : public ::testing::Test, public testing_support::SceneConveniences<SceneLoading> {
  // The base class is given this class as its template argument, and friendship lets it use the
  // protected members here, such as eng().
  friend class SceneConveniences<SceneLoading>;

 protected:
  SceneLoading() {
    core_test::register_test_classes();
    auto options = testing_support::EngineTest::default_options(profile_.path());
    // The engine is built from these options, so the folder has to be filled in before that.
    options.asset_dir = assets_.path();
    engine_ = std::make_unique<Engine>(options);
  }
  Engine& eng() { return *engine_; }
  void write(const std::string& file, const std::string& text) { assets_.write(file, text); }
  // The place of an entry in the list is its build index: load_now(0) takes the first one.
  void set_build_list(std::vector<BuildEntry> list) { eng().scenes().set_build_list(std::move(list)); }

  // The engine is declared last and so destroyed first, while the folders and the log capture are
  // still there.
  testing_support::TempDir profile_, assets_;
  LogCapture log_;
  std::unique_ptr<Engine> engine_;
};

// A leading slash in a template's reference stands for the root of the template, not of the scene:
// "/Turret/Barrel" is found below Tank, and "/" is Tank itself. As recorder refers to a component,
// that path yields the Recorder on Tank.
constexpr const char* kTankTemplate = R"({
  "name": "Tank", "tag": "enemy",
  "components": [{"type": "Recorder", "label": "tank", "buddy": "/Turret/Barrel"}],
  "children": [
    {"name": "Turret", "position": [0, 1, 0], "children": [
      {"name": "Barrel", "position": [0, 0, 2], "components": [{"type": "Passive", "recorder": "/"}]}
    ]}
  ]
})";

TEST_F(SceneLoading, SceneWithTemplateInstancesOverridesAndReferences) {
  write("templates/tank.json", kTankTemplate);
  // The first object refers to Tank B, which comes later in the file, so references can be
  // resolved only once all objects exist. The components entry and the overrides of Tank B change
  // that copy alone, and leave Tank A as the template has it.
  write("scenes/level.json", R"({
    "objects": [
      {"name": "_Game Setup", "components": [{"type": "Recorder", "counter": 3, "speed": 2.5,
         "target": [1, 2, 3], "numbers": [4, 5], "buddy": "/Enemies/Tank B"}]},
      {"name": "Enemies", "children": [
        {"template": "templates/tank.json", "name": "Tank A", "position": [10, 0, 0]},
        {"template": "templates/tank.json", "name": "Tank B", "position": [20, 0, 0], "rotation": [0, 90, 0],
         "components": [{"type": "Recorder", "speed": 9}],
         "overrides": {"Turret/Barrel": {"active": false}}}
      ]}
    ]
  })");
  set_build_list({{"Level", "scenes/level.json"}});
  ASSERT_TRUE(eng().scenes().load_now("Level"));
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log_.errors().empty()) << log_.errors().front();

  Scene& s = eng().scene();
  EXPECT_EQ(s.name(), "Level");
  EXPECT_EQ(s.build_index(), 0);
  auto* setup = find_object("_Game Setup")->get_component<Recorder>();
  EXPECT_EQ(setup->counter, 3);
  EXPECT_FLOAT_EQ(setup->speed, 2.5f);
  EXPECT_EQ(setup->target, Vec3(1, 2, 3));
  EXPECT_EQ(setup->numbers, (std::vector<int>{4, 5}));
  GameObject* b = find_path("/Enemies/Tank B");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(setup->buddy.get(), b);
  EXPECT_EQ(b->tag(), "enemy");
  // The entry in the scene is merged into the template's Recorder instead of replacing it: speed
  // becomes 9 and the label stays "tank".
  EXPECT_FLOAT_EQ(b->get_component<Recorder>()->speed, 9.0f);
  EXPECT_EQ(b->get_component<Recorder>()->label, "tank");
  // References inside a template point into each copy.
  GameObject* barrel_b = b->find_child("Turret/Barrel");
  EXPECT_EQ(b->get_component<Recorder>()->buddy.get(), barrel_b);
  EXPECT_EQ(barrel_b->get_component<Passive>()->recorder.get(), b->get_component<Recorder>());
  EXPECT_FALSE(barrel_b->active_self());
  GameObject* barrel_a = find_path("/Enemies/Tank A/Turret/Barrel");
  EXPECT_TRUE(barrel_a->active_in_hierarchy());
  // The offsets add up along the chain: (10, 0, 0) + (0, 1, 0) + (0, 0, 2).
  EXPECT_EQ(barrel_a->transform().position(), Vec3(10, 1, 2));
  // Here the root is turned, so the barrel's 2 along z counts along x: 20 + 2 = 22, with z back at
  // 0.
  EXPECT_EQ(barrel_b->transform().position(), Vec3(22, 1, 0)) << "yaw 90 turns +z to +x";
}

TEST_F(SceneLoading, BadInputLogsOneLineEachAndLoadsWhatItCan) {
  write("scenes/bad.json", R"({
    "objects": [
      {"name": "Good", "components": [{"type": "Recorder", "counter": 2}]},
      {"name": "Odd", "components": [
        {"type": "NoSuchThing"},
        {"type": "Recorder", "counter": "many", "speed": 1.0, "unknown_field": 1, "buddy": "/Nowhere"}
      ]},
      {"name": "Broken template", "template": "templates/missing.json"},
      {"name": "Layered", "layer": 99, "position": [1, 2]},
      42
    ]
  })");
  set_build_list({{"Bad", "scenes/bad.json"}});
  // Loading succeeds despite the errors, because the file itself is valid JSON; faults inside it
  // cost only the part they are in.
  ASSERT_TRUE(eng().scenes().load_now(0));
  EXPECT_EQ(find_object("Good")->get_component<Recorder>()->counter, 2);
  GameObject* odd = find_object("Odd");
  ASSERT_NE(odd, nullptr);
  auto* r = odd->get_component<Recorder>();
  ASSERT_NE(r, nullptr);
  // The refused "many" leaves counter at its default, while speed, next to it in the same
  // component, is still applied.
  EXPECT_EQ(r->counter, 0);
  EXPECT_FLOAT_EQ(r->speed, 1.0f);
  EXPECT_NE(find_object("Layered"), nullptr);
  for (const char* expected : {"object \"Odd\": unknown component type \"NoSuchThing\"",
                               "object \"Odd\": component Recorder: field \"counter\"",
                               "object \"Odd\": component Recorder: unknown field \"unknown_field\"",
                               "object \"Odd\": component Recorder: field \"buddy\": no object at \"/Nowhere\"",
                               "templates/missing.json", "field \"layer\"", "field \"position\""})
    EXPECT_TRUE(log_.has_error_containing(expected)) << expected;
  // Every error must name the scene file, even the one about the missing template, so that the
  // user can tell which scene asked for it.
  for (const auto& e : log_.errors()) EXPECT_NE(e.find("bad.json"), std::string::npos) << e;
}

TEST_F(SceneLoading, MissingOrMalformedSceneIsAnErrorAndTheOldSceneStays) {
  write("scenes/ok.json", R"({"objects": [{"name": "Keep"}]})");
  write("scenes/garbage.json", "{ this is not json");
  set_build_list({{"Ok", "scenes/ok.json"}, {"Garbage", "scenes/garbage.json"}, {"Gone", "scenes/gone.json"}});
  ASSERT_TRUE(eng().scenes().load_now("Ok"));
  // Four ways to fail: text that is not JSON, a listed file that does not exist, a name that is
  // not in the list and an index beyond its end. "Keep" must outlive all four.
  EXPECT_FALSE(eng().scenes().load_now("Garbage"));
  EXPECT_FALSE(eng().scenes().load_now("Gone"));
  EXPECT_FALSE(eng().scenes().load_now("Unknown"));
  EXPECT_FALSE(eng().scenes().load_now(7));
  EXPECT_NE(find_object("Keep"), nullptr);
  EXPECT_TRUE(log_.has_error_containing("garbage.json"));
  EXPECT_TRUE(log_.has_error_containing("gone.json: cannot be read"));
}

TEST_F(SceneLoading, BackgroundLoadStaysBelowPointNineUntilTheSwitch) {
  std::string big = R"({"objects": [)";
  // The comma goes before every object but the first, as JSON allows none after the last.
  for (int i = 0; i < 3000; ++i) big += std::string(i ? "," : "") + R"({"name": "Filler )" + std::to_string(i) + R"("})";
  big += "]}";
  write("scenes/first.json", R"({"objects": [{"name": "Old", "components": [{"type": "Recorder"}]}]})");
  write("scenes/second.json", big);
  set_build_list({{"First", "scenes/first.json"}, {"Second", "scenes/second.json"}});
  ASSERT_TRUE(eng().scenes().load_now("First"));
  // A handle turns false once its object is destroyed, so it can be tested after the switch, when
  // a plain pointer would dangle.
  Handle<GameObject> old(find_object("Old"));
  auto op = eng().scenes().load_async("Second");
  std::vector<float> seen;
  // The bound makes a load that does not finish fail the test instead of hanging it.
  for (int i = 0; i < 5000 && !op->is_done(); ++i) {
    // Sampled before the frame and only while the load is unfinished, so the final progress is not
    // among the values checked.
    seen.push_back(op->progress());
    EXPECT_TRUE(old) << "the old scene lives until the switch";
    eng().run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the file is read by another thread
  }
  ASSERT_TRUE(op->is_done());
  EXPECT_FALSE(op->failed());
  for (float p : seen) {
    EXPECT_LT(p, 0.9f);
    // 0.9f is about 0.89999998, slightly less than the double 0.9. Checking both covers code that
    // compares the progress with either one.
    EXPECT_LT(double(p), 0.9);
  }
  EXPECT_FALSE(old);
  EXPECT_EQ(eng().scene().name(), "Second");
  EXPECT_NE(find_object("Filler 2999"), nullptr);
}

TEST_F(SceneLoading, LoadRequestedDuringAFrameSwitchesAtItsEnd) {
  write("scenes/a.json", R"({"objects": [{"name": "InA", "components": [{"type": "Recorder"}]}]})");
  write("scenes/b.json", R"({"objects": [{"name": "InB"}]})");
  set_build_list({{"A", "scenes/a.json"}, {"B", "scenes/b.json"}});
  ASSERT_TRUE(eng().scenes().load_now("A"));
  auto* r = find_object("InA")->get_component<Recorder>();
  // Leaves a repeating call pending, so that the check for zero calls after the switch has
  // something to prove.
  r->invoke_repeating("Bump", 0, 0.1);
  // load only files the request: InA is still there on the next line and goes during run_frame.
  EXPECT_TRUE(eng().scenes().load("B"));
  EXPECT_NE(find_object("InA"), nullptr);
  eng().run_frame();
  EXPECT_EQ(find_object("InA"), nullptr);
  EXPECT_NE(find_object("InB"), nullptr);
  EXPECT_EQ(eng().scheduler().pending_invoke_count(), 0u) << "the old scene's calls are gone";
  // The switch comes at the end of the frame, so no time has yet passed in the new scene.
  EXPECT_NEAR(eng().clock().time_since_level_load(), 0.0, 1e-9);
}

TEST_F(SceneLoading, InstantiateCopiesFieldsAndPointsInnerReferencesAtTheCopy) {
  write("templates/tank.json", kTankTemplate);
  auto t = eng().assets().load_template("templates/tank.json");
  ASSERT_TRUE(t);
  GameObject* copy = eng().scene().instantiate(t->prototype(), Vec3(5, 0, 0), Quat::identity());
  auto* r = copy->get_component<Recorder>();
  EXPECT_EQ(r->label, "tank");
  // The reference was to the prototype's barrel and must now lead to the copy's own, or all copies
  // would share one target.
  EXPECT_EQ(r->buddy.get(), copy->find_child("Turret/Barrel"));
  EXPECT_EQ(r->creates, 1) << "created once placed in the running scene";
  EXPECT_EQ(copy->transform().position(), Vec3(5, 0, 0));
  // A live object can serve as the source as well, and its inner references are moved over to the
  // new copy in the same way.
  GameObject* second = eng().scene().instantiate(*copy, Vec3(0, 0, 0), Quat::identity());
  EXPECT_EQ(second->get_component<Recorder>()->buddy.get(), second->find_child("Turret/Barrel"));
  EXPECT_EQ(t->prototype().get_component<Recorder>()->creates, 0) << "prototypes never run";
}

}  // namespace

namespace {

// A behaviour that switches scenes from its own frame hook.
class SceneSwitcher : public engine::Behaviour {
 public:
  // During a frame load_now puts the switch off until the frame ends, so this component still
  // exists when the line after the call runs.
  void on_frame() override {
    engine().scenes().load_now("B");
    ++frames;
  }
  int frames = 0;
};

TEST_F(SceneLoading, LoadingAtOnceFromInsideAFrameSwitchesAtItsEnd) {
  engine::ClassRegistry::instance().add<SceneSwitcher>("SceneLoadingSwitcher");
  write("scenes/a.json", R"({"objects": [{"name": "InA", "components": [{"type": "SceneLoadingSwitcher"}, {"type": "Recorder"}]}]})");
  write("scenes/b.json", R"({"objects": [{"name": "InB"}]})");
  set_build_list({{"A", "scenes/a.json"}, {"B", "scenes/b.json"}});
  ASSERT_TRUE(eng().scenes().load_now("A"));
  // The journal already holds what loading scene A recorded; clearing it leaves the entries of the
  // one frame below.
  core_test::journal().clear();
  eng().run_frame();  // the switcher asks first; the recorder after it still runs its frame
  // "start" comes in the first frame and not on loading. It stands before "destroy", which shows
  // that the Recorder, listed after the switcher, still had its turn before the old scene was
  // taken down.
  EXPECT_EQ(core_test::journal(), (std::vector<std::string>{"start InA", "destroy InA"}));
  EXPECT_NE(find_object("InB"), nullptr);
  EXPECT_EQ(find_object("InA"), nullptr);
}

}  // namespace

namespace {

TEST_F(SceneLoading, SeveralComponentsOfOneClassEachLoadAndOverrideInOrder) {
  write("templates/pair.json", R"({"name": "Pair", "components": [
    {"type": "Recorder", "label": "first"}, {"type": "Recorder", "label": "second"}]})");
  // Entries are matched to the template's components by class and position: the first Recorder
  // entry changes the first Recorder, the second the second. The third finds no partner and is
  // added as a new component.
  write("scenes/s.json", R"({"objects": [
    {"name": "Plain", "components": [{"type": "Recorder", "counter": 1}, {"type": "Recorder", "counter": 2}]},
    {"template": "templates/pair.json", "name": "Copy", "components": [
      {"type": "Recorder", "counter": 10}, {"type": "Recorder", "counter": 20}, {"type": "Recorder", "label": "third"}]}
  ]})");
  set_build_list({{"S", "scenes/s.json"}});
  ASSERT_TRUE(eng().scenes().load_now("S"));
  auto plain = find_object("Plain")->get_components<Recorder>();
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0]->counter, 1);
  EXPECT_EQ(plain[1]->counter, 2);
  auto copy = find_object("Copy")->get_components<Recorder>();
  ASSERT_EQ(copy.size(), 3u);
  // The labels come from the template and the counters from the scene, so each pair shows that an
  // entry reached the right component without wiping its other fields.
  EXPECT_EQ(copy[0]->label, "first");
  EXPECT_EQ(copy[0]->counter, 10);
  EXPECT_EQ(copy[1]->label, "second");
  EXPECT_EQ(copy[1]->counter, 20);
  EXPECT_EQ(copy[2]->label, "third");
}

}  // namespace
