/*
 * Writes clip and scene JSON into a temporary directory, loads it through the asset store or scene
 * manager, and plays the result to see what survived. Loading is tolerant: a bad curve or event
 * costs one error line and the rest of the clip still works, while a file that is no JSON object
 * gives a null clip. Tests therefore check both the log, through errors_naming, and the values the
 * remaining curves and events leave on the object. The error log accumulates during a test, so
 * counts are running totals unless the test clears it.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"
#include "engine/core/scene_manager.h"

using namespace engine;
using anim_test::EventLog;

namespace {

using Calls = std::vector<std::string>;

class ClipFiles : public anim_test::AnimTest {
 protected:
  std::string write(const std::string& file, const std::string& text) { return files.write(file, text).string(); }
  AnimationClipRef load(const std::string& path) { return eng().assets().get<AnimationClip>(path); }
  // Plays `c` on a fresh object with an event recorder and a child "Hand".
  std::pair<GameObject*, EventLog*> play(const AnimationClipRef& c) {
    // The clip is registered under "Default" whatever its own name is, so callers can replay it by
    // that key. "Hand" exists so that curves with a child path have something to bind to.
    GameObject* o = make("Cam");
    make("Hand", o);
    auto* rec = o->add_component<EventLog>();
    auto* anim = o->add_component<Animation>();
    anim->add_clip(c, "Default");
    anim->play("Default");
    return {o, rec};
  }
  // Error lines that name `file` and `what`.
  int errors_naming(const std::string& file, const std::string& what) const {
    int n = 0;
    // Adds 1 for each line that holds both strings; two lines with one string each do not count.
    for (const auto& e : log.errors()) n += e.find(file) != std::string::npos && e.find(what) != std::string::npos;
    return n;
  }

  testing_support::TempDir files;
};

TEST_F(ClipFiles, TheDocumentedExampleLoadsAndPlays) {
  const std::string path = write("anim/intro_run.json", R"({"length": 3, "wrap": "once",
    "curves": [{"path": "", "property": "position.x", "keys": [[0, 0], [3, 10]], "tangents": "linear"}],
    "events": [{"time": 1.5, "call": "TypeCode"}, {"time": 3, "call": "End"}]})");
  AnimationClipRef c = load(path);
  ASSERT_NE(c, nullptr);
  // The JSON gives no name, so it comes from the file name without its extension.
  EXPECT_EQ(c->name(), "intro_run");
  EXPECT_FLOAT_EQ(c->length(), 3);
  EXPECT_EQ(c->wrap_mode(), WrapMode::Once);
  EXPECT_EQ(load(path), c) << "loaded once, shared";
  auto [cam, rec] = play(c);
  // Half of the 3 s run from 0 to 10 gives x = 5; the tolerance leaves room for frame steps.
  run_for(1.5);
  EXPECT_NEAR(cam->transform().local_position().x, 5, 0.1f);
  // Runs to 3.5 s, past the clip's length, so the event placed exactly at the end must have fired
  // and x must rest on the last key.
  run_for(2);
  EXPECT_FLOAT_EQ(cam->transform().local_position().x, 10);
  EXPECT_EQ(rec->calls, (Calls{"TypeCode", "End"}));
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(ClipFiles, MalformedCurvesAndEventsLogOneLineEachAndTheRestPlays) {
  // Curves 0 and 7 are sound. The others have, in order, no keys, a string for a number, a value
  // too large for a float, an unknown property, an unknown child, and a key of three numbers. A
  // curve without a path acts on the object itself.
  const std::string path = write("anim/broken_run.json", R"({"length": 2, "wrap": "clamp", "colour": 3,
    "curves": [
      {"path": "Hand", "property": "position.x", "keys": [[0, 0], [2, 4]], "tangents": "linear"},
      {"path": "Hand", "property": "position.y"},
      {"path": "Hand", "property": "position.z", "keys": [[0, "NaN"], [2, 1]]},
      {"path": "Hand", "property": "scale.x", "keys": [[0, 1e300], [2, 1]]},
      {"path": "Hand", "property": "position.q", "keys": [[0, 1]]},
      {"path": "Elbow", "property": "position.x", "keys": [[0, 1]]},
      {"property": "EventLog.glow", "keys": [[0, 1], [2, 1, 0]]},
      {"property": "EventLog.glow", "keys": [[0, 0], [2, 6]], "tangents": "linear"}
    ],
    "events": [{"time": 1, "call": "TypeCode"}, {"time": 0.5}, {"time": 0.6, "call": "Take", "arg": true},
               {"time": 9, "call": "End"}]})");
  AnimationClipRef c = load(path);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(errors_naming("broken_run.json", "unknown key \"colour\""), 1);
  // Index 5 is left out because its path can't be judged until the clip meets an object.
  for (const char* curve : {"curves[1]", "curves[2]", "curves[3]", "curves[4]", "curves[6]"})
    EXPECT_EQ(errors_naming("broken_run.json", curve), 1) << curve;
  EXPECT_EQ(errors_naming("broken_run.json", "events[1]"), 1);
  EXPECT_EQ(errors_naming("broken_run.json", "events[2]"), 1);
  EXPECT_EQ(errors_naming("broken_run.json", "events[3]"), 1) << "past the end: fires at the end";
  // One unknown key, five curves and three events make 9.
  EXPECT_EQ(log.errors().size(), 9u);

  // The unknown child shows when the clip meets an object: one more line, once.
  auto [cam, rec] = play(c);
  run_for(1);
  EXPECT_EQ(errors_naming("broken_run.json", "curves[5] (path \"Elbow\""), 1);
  EXPECT_EQ(log.errors().size(), 10u);
  // Three seconds in all, beyond the 2 s length, so both good curves stand at their last keys.
  // "End", written for 9 s, has fired at 2 s.
  run_for(2);
  GameObject* hand = cam->find_child("Hand");
  EXPECT_FLOAT_EQ(hand->transform().local_position().x, 4);
  EXPECT_FLOAT_EQ(rec->glow, 6);
  EXPECT_EQ(rec->calls, (Calls{"TypeCode", "End"}));
  cam->get_component<Animation>()->play("Default");
  run_for(1);
  EXPECT_EQ(log.errors().size(), 10u) << "a clip is bound to an object once";
}

TEST_F(ClipFiles, FilesThatAreNoClipAreAnErrorNotACrash) {
  // Three ways to fail: JSON cut short, valid JSON that is a list, and a path where nothing was
  // written.
  const std::string not_json = write("anim/garbled.json", "{\"length\": 2,");
  const std::string not_object = write("anim/list.json", "[1, 2]");
  for (const std::string& path : {not_json, not_object, files.path().string() + "/anim/missing.json"}) {
    // Cleared on every pass so that the count of one below belongs to this path alone.
    log.clear();
    EXPECT_EQ(load(path), nullptr) << path;
    ASSERT_EQ(log.errors().size(), 1u) << path;
    EXPECT_NE(log.errors()[0].find(std::filesystem::path(path).filename().string()), std::string::npos);
  }
  // Clips that are legal but odd: nothing in them, or a loop of no length.
  const std::string empty = write("anim/empty.json", "{}");
  const std::string zero_loop =
      write("anim/zero.json", R"({"length": 0, "wrap": "loop", "events": [{"time": 0, "call": "TypeCode"}]})");
  // Drops the error left by the last bad path, so the final check covers loading and playing the
  // two odd clips.
  log.clear();
  play(load(empty));
  EventLog* rec_b = play(load(zero_loop)).second;
  run_for(0.5);
  // Half a second spans many frames; an event at time 0 that fired on every wrap would show up
  // repeatedly.
  EXPECT_EQ(rec_b->calls, (Calls{"TypeCode"})) << "a loop of no length plays once";
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(ClipFiles, ScenesDescribeClipsAndControllersInlineOrByFile) {
  const std::string cog = write("anim/cog_get.json", R"({"length": 1,
    "curves": [{"property": "scale.x", "keys": [[0, 1], [1, 2]], "tangents": "linear"}]})");
  const std::string broken = write("anim/garbled.json", "{");
  // Covers the three ways to name a clip: inline in an Animation, by path in an Animation, and by
  // path in a controller state. The inline clip is called "fly" but plays as "Default", because
  // clip_names supplies the key.
  const std::string scene_file = write("scenes/menu.json", R"({"objects": [
    {"name": "Intro Cam", "components": [
      {"type": "EventLog"},
      {"type": "Animation", "clip_names": ["Default"], "clips": [
        {"name": "fly", "length": 1, "curves": [{"property": "position.z", "keys": [[0, 0], [1, -5]]}],
         "events": [{"time": 1, "call": "End"}]}]}]},
    {"name": "Broken", "components": [{"type": "Animation", "clips": [")" + broken + R"("]}]},
    {"name": "Cog", "components": [
      {"type": "Animator", "controller": {"default": "Idle",
        "states": [{"name": "Idle"}, {"name": "UICogGet", "clip": ")" + cog + R"(", "speed": 2}]}}]}
  ]})");
  ASSERT_TRUE(eng().scenes().load_file_now(scene_file, "Menu"));
  // File name and object name must stand in the same line, and the scene still loads around the
  // broken clip.
  EXPECT_EQ(errors_naming("garbled.json", "Broken"), 1) << "the scene names the object and the field";
  EXPECT_EQ(log.errors().size(), 1u);

  GameObject* intro = scene().find("Intro Cam");
  ASSERT_NE(intro, nullptr);
  auto* player = intro->get_component<Animation>();
  EXPECT_TRUE(player->is_playing("Default")) << "plays automatically";
  auto* animator = scene().find("Cog")->get_component<Animator>();
  EXPECT_EQ(animator->current_state(), "Idle");
  EXPECT_FALSE(animator->is_playing()) << "a state without a clip holds still";
  ASSERT_TRUE(animator->play("UICogGet"));
  // Long enough for both: the camera needs 1 s, the cog 0.5 s at double speed.
  run_for(1.5);
  EXPECT_FLOAT_EQ(intro->transform().local_position().z, -5);
  EXPECT_EQ(intro->get_component<EventLog>()->calls, (Calls{"End"}));
  // This 2 is the value of the curve's last key, not the state's speed.
  EXPECT_FLOAT_EQ(animator->transform().local_scale().x, 2) << "played at speed 2";
  EXPECT_EQ(log.errors().size(), 1u);
}

}  // namespace
