/*
 * Drives an Animator through a controller of three states and checks when states start, stop,
 * advance and fire events. The fixture builds clips in code and leaves the animator disabled, so
 * each test decides when the run begins. Results are read from two places: the rig's local
 * position, which the curves write, and the EventLog on the same object, which collects event
 * labels in firing order. Idle moves only y and the flights only x, so the axes show which state
 * has been at work.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"

using namespace engine;
using anim_test::EventLog;

namespace {

using Calls = std::vector<std::string>;

// A rig with an idle sway (the default state) and two flights, as a menu camera has.
class AnimatorStates : public anim_test::AnimTest {
 protected:
  AnimatorStates() {
    auto idle = clip("idle", 2, WrapMode::Loop);
    // Height equals seconds played, 0 to 2, so a test can read the elapsed clip time straight from
    // y.
    idle->add_curve("", "position.y", Curve::linear(0, 0, 2, 2));
    idle->add_event(0, "Mark", Value("idle"));
    auto to_levels = clip("to_levels", 1);
    to_levels->add_curve("", "position.x", Curve::linear(0, 0, 1, 10));
    to_levels->add_event(0.5f, "Mark", Value("LevelsHit"));
    to_levels->add_event(1, "Mark", Value("LevelsHitLate"));
    auto to_main = clip("to_main", 1);
    to_main->add_curve("", "position.x", Curve::linear(0, 10, 1, 0));
    to_main->add_event(1, "Mark", Value("MainHit"));
    auto controller = std::make_shared<AnimatorController>();
    controller->add_state("MoveToLevels", to_levels);
    controller->add_state("Idle", idle);
    // Curve and event times are in clip seconds: at speed 2 the event at 1 fires after half a
    // second of play.
    controller->add_state("MoveToMain", to_main, 2);  // twice as fast
    controller->set_default_state("Idle");

    rig = make("CameraRig");
    rec = rig->add_component<EventLog>();
    animator = rig->add_component<Animator>();
    animator->set_enabled(false);
    animator->controller = controller;
  }
  Vec3 position() const { return rig->transform().local_position(); }

  GameObject* rig;
  EventLog* rec;
  Animator* animator;
};

TEST_F(AnimatorStates, EnabledLaterStartsTheDefaultStateFromTheBeginning) {
  run_for(1);
  EXPECT_TRUE(animator->current_state().empty());
  EXPECT_TRUE(position() == Vec3::zero()) << "a disabled animator does nothing";
  animator->set_enabled(true);
  EXPECT_EQ(animator->current_state(), "Idle");
  run_for(0.5);
  EXPECT_NEAR(position().y, 0.5f, 0.01f);
  EXPECT_EQ(rec->calls, (Calls{"idle"}));

  animator->play("MoveToLevels");
  // 0.6 s lies between the two events at 0.5 and 1, so exactly one of them is recorded before the
  // animator is disabled.
  run_for(0.6);
  animator->set_enabled(false);
  const Vec3 held = position();
  run_for(1);
  EXPECT_TRUE(position() == held) << "disabled: no advance";
  EXPECT_EQ(rec->calls, (Calls{"idle", "LevelsHit"}));
  animator->set_enabled(true);
  EXPECT_EQ(animator->current_state(), "Idle") << "enabling starts the default state again";
  EXPECT_DOUBLE_EQ(animator->normalized_time(), 0);
  // The event at time 0 fires on the next frame, not inside set_enabled, hence the extra frame
  // before looking at the log.
  frames(1);
  EXPECT_EQ(rec->calls.back(), "idle");
}

TEST_F(AnimatorStates, PlaySwitchesStateAtOnceAndTheOldStateFiresNoMore) {
  animator->set_enabled(true);
  run_for(0.5);
  ASSERT_TRUE(animator->play("MoveToLevels"));
  EXPECT_EQ(animator->current_state(), "MoveToLevels");
  frames(1);
  // The flight covers 10 units a second; had it inherited idle's 0.5 s, x would already be near 5.
  EXPECT_LT(position().x, 0.5f) << "the new state starts at its beginning";
  run_for(1.5);
  EXPECT_FLOAT_EQ(position().x, 10);
  EXPECT_FALSE(animator->is_playing()) << "a state that plays once ends";
  EXPECT_EQ(animator->current_state(), "MoveToLevels");

  ASSERT_TRUE(animator->play("MoveToMain"));
  run_for(0.25);
  EXPECT_NEAR(position().x, 5, 0.2f) << "state speed 2";
  run_for(0.5);
  EXPECT_EQ(rec->calls, (Calls{"idle", "LevelsHit", "LevelsHitLate", "MainHit"}));
  // The flights have no y curve, so nothing overwrites the height idle reached.
  EXPECT_NEAR(position().y, 0.5f, 0.01f) << "idle's sway stopped where it was left";
}

TEST_F(AnimatorStates, TimeScaleZeroHaltsItUnlessItRunsOnUnscaledTime) {
  animator->set_enabled(true);
  eng().clock().set_time_scale(0);
  run_for(1);
  EXPECT_TRUE(position() == Vec3::zero());
  EXPECT_TRUE(rec->calls.empty()) << "not even the first frame's event while paused";
  animator->unscaled_time = true;
  // Expecting 1 and not 2 also shows that the paused second is not made up afterwards.
  run_for(1);
  EXPECT_NEAR(position().y, 1, 0.01f);
}

TEST_F(AnimatorStates, UnknownStateLogsAnErrorAndKeepsTheCurrentOne) {
  animator->set_enabled(true);
  frames(1);
  EXPECT_FALSE(animator->play("MoveToLevel"));
  EXPECT_EQ(animator->current_state(), "Idle");
  EXPECT_TRUE(animator->is_playing());
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("\"MoveToLevel\""), std::string::npos);
  // By name, as the console and buttons call it.
  const Value state("MoveToLevels");
  EXPECT_TRUE(call_operation(*animator, "play", std::span<const Value>(&state, 1)));
  EXPECT_EQ(animator->current_state(), "MoveToLevels");
}

TEST_F(AnimatorStates, EnablingAnInactiveObjectStartsItsRunAndCopiesStartTheirOwn) {
  // The end pad: an inactive object whose animator starts the moment it appears.
  rig->set_active(false);
  // Enabled is not enough: the object is still inactive, so no state is entered until
  // set_active(true).
  animator->set_enabled(true);
  run_for(0.5);
  EXPECT_TRUE(animator->current_state().empty());
  rig->set_active(true);
  run_for(0.5);
  EXPECT_NEAR(position().y, 0.5f, 0.01f);

  // The original is half a second into Idle here, and the copy must not take over that position in
  // time.
  GameObject* copy = scene().instantiate(*rig);
  auto* copied = copy->get_component<Animator>();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->current_state(), "Idle");
  EXPECT_DOUBLE_EQ(copied->normalized_time(), 0);
  EXPECT_EQ(system->player_count(), 2u);
}

}  // namespace
