/*
 * Checks when the events of a clip fire, in which order, and which components receive them.
 * player() puts a recorder and an Animation on one object; the test starts a clip, advances frames
 * and compares the recorder's list of calls with the expected one. Several events act on the
 * player itself by switching, restarting or destroying it while its events are being handed out,
 * and the remaining events of that clip must then stay silent.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"

using namespace engine;
using anim_test::EventLog;

namespace {

using Calls = std::vector<std::string>;

class AnimationEvents : public anim_test::AnimTest {
 protected:
  // An object with the event recorder and a legacy player holding `clips`.
  std::pair<EventLog*, Animation*> player(const std::vector<std::pair<std::string, AnimationClipRef>>& clips) {
    // The name matters: the test of an unreceived event looks for "Camera" in the error text.
    GameObject* o = make("Camera");
    auto* log_ = o->add_component<EventLog>();
    auto* anim = o->add_component<Animation>();
    anim->play_automatically = false;
    for (auto& [name, c] : clips) anim->add_clip(c, name);
    return {log_, anim};
  }
};

// Frame lengths from smooth play to frames that jump past several events at once
// (1/3 s is the longest frame the clock counts).
class EventsAtAnyFrameRate : public AnimationEvents, public testing::WithParamInterface<double> {};

TEST_P(EventsAtAnyFrameRate, FireOnceEachInTimeOrderFromTheFirstFrameToTheEnd) {
  // Set before play() so that the very first frame already has the length under test.
  eng().clock().set_virtual_step(GetParam());
  auto c = clip("run", 3);
  c->add_event(3, "End");                 // exactly at the end, added first: order is by time
  c->add_event(0, "Mark", Value("start"));  // on the very first frame
  c->add_event(0.1f, "TypeCode");
  c->add_event(0.2f, "Take", Value(7));
  c->add_event(0.2f, "Scale", Value(2.5f));  // same time: in the order added
  c->add_event(0.25f, "TypeCode", Value(4));  // an operation without parameters ignores the argument
  c->add_event(1.5f, "Mark", Value("middle"));
  auto [rec, anim] = player({{"Default", c}});
  ASSERT_TRUE(anim->play("Default"));

  frames(1);
  // Only the front is compared, because a first frame of 1/3 s also passes the events at 0.1, 0.2
  // and 0.25 s.
  EXPECT_EQ(rec->calls.front(), "start") << "an event at time 0 fires on the first frame";
  run_for(5);
  EXPECT_EQ(rec->calls, (Calls{"start", "TypeCode", "Take 7", "Scale 2.5", "TypeCode", "middle", "End"}));
  EXPECT_FALSE(anim->is_playing()) << "a clip that plays once stops at its end";
  // Five seconds have run on a clip of three, so time is held at the end and does not go on to
  // 5/3.
  EXPECT_DOUBLE_EQ(anim->normalized_time(), 1.0);
  EXPECT_TRUE(log.errors().empty());
}

// The step of 0.25 lands exactly on the events at 0.25 and 1.5 s and on the end, while 0.09 steps
// over the end, since 3 / 0.09 is not whole.
INSTANTIATE_TEST_SUITE_P(FrameSteps, EventsAtAnyFrameRate, testing::Values(1.0 / 60, 0.09, 0.25, 1.0 / 3));

TEST_F(AnimationEvents, LoopingClipFiresEachEventOncePerLoopAlsoWhenAFrameSpansLoops) {
  auto c = clip("spin", 1, WrapMode::Loop);
  c->add_event(0, "Mark", Value("top"));
  c->add_event(0.5f, "TypeCode");
  auto [rec, anim] = player({{"Spin", c}});
  anim->play("Spin");
  run_for(2.75);  // passes at 0, 1 and 2 s
  // The third pass begins at 2 s and reaches its second event at 2.5 s; the next "top" would be
  // due at 3 s, after the run.
  EXPECT_EQ(rec->calls, (Calls{"top", "TypeCode", "top", "TypeCode", "top", "TypeCode"}));

  // A loop of 0.1 s inside frames of 1/3 s: three passes per frame, each firing once.
  auto fast = clip("fast", 0.1f, WrapMode::Loop);
  fast->add_event(0.05f, "TypeCode");
  auto [rec2, anim2] = player({{"Fast", fast}});
  anim2->play("Fast");
  eng().clock().set_virtual_step(1.0 / 3);
  frames(1);
  // The passes reach the event at 0.05, 0.15 and 0.25 s; the next one, at 0.35 s, lies beyond the
  // frame of 0.333 s.
  EXPECT_EQ(rec2->calls, (Calls{"TypeCode", "TypeCode", "TypeCode"}));
  // Normalized time keeps the finished loops in its whole part: 0.333 / 0.1 gives 3.33, not 0.33.
  EXPECT_NEAR(anim2->normalized_time(), 1.0 / 3 / 0.1, 1e-4);
}

TEST_F(AnimationEvents, StartingAnotherClipFromAnEventStartsItCleanly) {
  auto main = clip("main", 2);
  // Added before "main late" at the same time, so the switch happens while that event is still
  // waiting its turn.
  main->add_event(0.5f, "PlayOther");
  main->add_event(0.5f, "Mark", Value("main late"));  // same frame, after the switch: must not fire
  main->add_event(1.0f, "Mark", Value("main end"));
  main->add_curve("", "position.x", Curve::linear(0, 0, 2, 100));
  auto other = clip("other", 1);
  // An event at time 0 must fire exactly once even though this clip starts in the middle of
  // another clip's events.
  other->add_event(0, "Mark", Value("other start"));
  other->add_event(1, "End");
  other->add_curve("", "position.y", Curve::linear(0, 0, 1, 10));
  auto [rec, anim] = player({{"Main", main}, {"Other", other}});
  anim->play("Main");

  run_for(3);
  EXPECT_EQ(rec->calls, (Calls{"PlayOther", "other start", "End"}));
  EXPECT_TRUE(anim->playing_name() == "Other");
  const Vec3 p = rec->transform().local_position();
  // The first clip moves 50 units per second, so a switch at 0.5 s leaves x at 25. The tolerance
  // of 1 allows for 0.02 s of frame time.
  EXPECT_NEAR(p.x, 25, 1) << "the first clip stopped where the switch happened";
  EXPECT_FLOAT_EQ(p.y, 10);
}

TEST_F(AnimationEvents, RestartingTheSameClipFromItsOwnEventNeverDoublesOrSpins) {
  auto main = clip("main", 1);
  main->add_event(0, "Mark", Value("tick"));
  main->add_event(0.5f, "Restart");
  // Lies behind the restart at 0.5 s, so a clip that starts over each time does not get here.
  main->add_event(0.8f, "Mark", Value("never"));
  auto [rec, anim] = player({{"Main", main}});
  anim->play("Main");
  int restarts = 0;
  // The limit of 200 frames ends the test if the restarts fail to come.
  for (int frame = 0; frame < 200 && restarts < 3; ++frame) {
    frames(1);
    restarts = int(std::count(rec->calls.begin(), rec->calls.end(), "Restart"));
  }
  frames(1);  // the restarted clip's first frame
  // One tick belongs to the first play() and one to each restart, so three restarts give four. The
  // extra frame above lets the last restart fire its event at time 0.
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "tick"), restarts + 1);
  EXPECT_EQ(std::count(rec->calls.begin(), rec->calls.end(), "never"), 0);
  EXPECT_TRUE(anim->is_playing());
}

TEST_F(AnimationEvents, DestroyingTheAnimatedObjectFromAnEventStopsItsEvents) {
  auto c = clip("doom", 2);
  c->add_event(0.5f, "DestroySelf");
  c->add_event(0.5f, "Mark", Value("after"));
  c->add_event(1.5f, "End");
  auto [rec, anim] = player({{"Doom", c}});
  // The handles turn false once their object is gone. The raw rec pointer must not be used after
  // that, so the loop reads through recorder.
  Handle<GameObject> object(&rec->game_object());
  Handle<EventLog> recorder(rec);
  anim->play("Doom");
  // A second animated object keeps going through the same passes.
  auto survivor_clip = clip("survivor", 2);
  survivor_clip->add_event(1.5f, "End");
  auto [rec2, anim2] = player({{"S", survivor_clip}});
  anim2->play("S");

  for (int i = 0; i < 60 && recorder; ++i) {
    frames(1);
    // The object can die inside the frame just run, so the loop condition alone does not protect
    // this read.
    if (recorder) {
      EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "after"), 0);
    }
  }
  EXPECT_FALSE(object) << "destroyed at the end of the frame of its event";
  run_for(2);
  EXPECT_EQ(rec2->calls, (Calls{"End"}));
  // The survivor's own clip has ended by now too, so the count is of players that exist, not of
  // those still playing.
  EXPECT_EQ(system->player_count(), 1u);
}

TEST_F(AnimationEvents, AnEventNobodyReceivesLogsOneErrorAndTheClipGoesOn) {
  auto c = clip("typo", 1);
  // Misspelled on purpose: no component has this operation, while the correct name at 0.4 s shows
  // that later events still arrive.
  c->add_event(0.2f, "TypeCod");
  c->add_event(0.4f, "TypeCode");
  auto [rec, anim] = player({{"Default", c}});
  anim->play("Default");
  run_for(2);
  // Must hold before the text of the first error is read below.
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("\"TypeCod\""), std::string::npos) << log.errors()[0];
  EXPECT_NE(log.errors()[0].find("Camera"), std::string::npos) << log.errors()[0];
  EXPECT_EQ(rec->calls, (Calls{"TypeCode"}));
}

TEST_F(AnimationEvents, EventsReachEveryComponentWithTheOperationAndCallsByNameWork) {
  auto c = clip("both", 1);
  c->add_event(0.5f, "TypeCode");
  auto [rec, anim] = player({{"Default", c}});
  // Added after the player was set up, so receivers cannot be limited to the components present at
  // that point.
  auto* second = rec->game_object().add_component<EventLog>();
  // The player is driven by name too (console, buttons).
  const Value name("Default");
  ASSERT_TRUE(call_operation(*anim, "play", std::span<const Value>(&name, 1)));
  run_for(1);
  EXPECT_EQ(rec->calls, (Calls{"TypeCode"}));
  EXPECT_EQ(second->calls, (Calls{"TypeCode"}));
  // A missing clip is reported twice over, by the return value and by a line in the log.
  EXPECT_FALSE(anim->play("Missing"));
  EXPECT_TRUE(log.has_error_containing("no clip \"Missing\""));
}

}  // namespace
