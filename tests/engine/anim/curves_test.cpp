/*
 * Plays clips on a three-object rig and checks what their curves write into transforms, active
 * flags and component fields. A test builds a clip, hands it to play(), which files it under
 * "Default" and starts it, and then moves the clock before reading the animated objects. Curve
 * paths are relative to the object with the player, so "Arm/Hand" is a grandchild and an empty
 * path is the player's own object. run_to() counts from the start of the clip, so it belongs after
 * play() and needs rising times.
 */
#include <gtest/gtest.h>

#include "anim_fixture.h"

using namespace engine;
using anim_test::EventLog;

namespace {

class AnimationCurves : public anim_test::AnimTest {
 protected:
  // Automatic play is switched off so that no clip runs before play(), which keeps played_for_ at
  // zero in step with the clip's own time.
  AnimationCurves() {
    root = make("Rig");
    arm = make("Arm", root);
    hand = make("Hand", arm);
    anim = root->add_component<Animation>();
    anim->play_automatically = false;
  }
  void play(const AnimationClipRef& c) {
    anim->add_clip(c, "Default");
    anim->play("Default");
  }
  // Runs until `seconds` of game time have passed since the clip started.
  void run_to(double seconds) { run_for(seconds - played_for_), played_for_ = seconds; }

  GameObject *root, *arm, *hand;
  Animation* anim;
  // Turns the absolute times of run_to() into the durations run_for() takes: run_to(1.5) after
  // run_to(0.5) runs one more second. Direct calls of run_for() are not counted here.
  double played_for_ = 0;
};

struct WrapCase {
  const char* name;
  WrapMode wrap;
  double at;
  // The path climbs from 0 to 10 in 2 s, or 5 per second. Looping at 5.5 s leaves 1.5 s after two
  // full passes, so x is 7.5.
  float expected_x;
  // Tells Once from ClampForever past the end: both show x at 10, but only the clamped clip still
  // counts as playing.
  bool playing;
};

class CurveWrapModes : public AnimationCurves, public testing::WithParamInterface<WrapCase> {};

TEST_P(CurveWrapModes, MoveAChildAlongAPath) {
  const WrapCase& w = GetParam();
  auto c = clip("path", 2, w.wrap);
  c->add_curve("Arm/Hand", "position.x", Curve::linear(0, 0, 2, 10));
  // A flat curve at 4 differs from the z of 0 the hand starts with, so the check on z proves that
  // the curve is written.
  c->add_curve("Arm/Hand", "position.z", Curve::linear(0, 4, 2, 4));
  hand->transform().set_local_position({0, 7, 0});
  play(c);
  run_to(w.at);
  const Vec3 p = hand->transform().local_position();
  EXPECT_NEAR(p.x, w.expected_x, 0.01f);
  EXPECT_FLOAT_EQ(p.y, 7) << "an axis without a curve keeps its value";
  EXPECT_FLOAT_EQ(p.z, 4);
  EXPECT_EQ(anim->is_playing(), w.playing);
  EXPECT_TRUE(root->transform().local_position() == Vec3::zero()) << "only the named child moves";
}

INSTANTIATE_TEST_SUITE_P(Wraps, CurveWrapModes,
                         testing::Values(WrapCase{"Midway", WrapMode::Once, 1.0, 5, true},
                                         WrapCase{"OnceStopsAtTheEnd", WrapMode::Once, 3.0, 10, false},
                                         WrapCase{"ClampHoldsTheEnd", WrapMode::ClampForever, 3.0, 10, true},
                                         WrapCase{"LoopStartsOver", WrapMode::Loop, 2.5, 2.5, true},
                                         WrapCase{"LoopAgain", WrapMode::Loop, 5.5, 7.5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimationCurves, ActiveCurveTogglesAnObject) {
  // Each key is time, value, incoming and outgoing tangent. Infinite tangents hold a value until
  // the next key, so the arm is on from 0 s, off from 1 s and on again from 2 s, with no slope in
  // between.
  Curve steps({{0, 1, 0, INFINITY}, {1, 0, INFINITY, INFINITY}, {2, 1, INFINITY, 0}});
  auto c = clip("blink", 3);
  c->add_curve("Arm", "active", steps);
  // The watcher sits one level below the animated arm to show that the switch reaches children.
  // The player is on the root, outside the part that goes dark, so it can turn the arm on again.
  auto* watcher = hand->add_component<EventLog>();
  play(c);
  run_to(0.5);
  EXPECT_TRUE(arm->active_self());
  run_to(1.5);
  EXPECT_FALSE(arm->active_self());
  EXPECT_FALSE(watcher->is_active_and_enabled()) << "the child went out with it";
  run_to(2.5);
  EXPECT_TRUE(arm->active_self());
  EXPECT_TRUE(watcher->is_active_and_enabled());
}

TEST_F(AnimationCurves, EulerCurvesTurnTheWayTheyWereKeyedAndKeepUnanimatedAxes) {
  hand->transform().set_local_euler_angles({30, 0, 0});
  auto c = clip("turn", 2);
  c->add_curve("Arm/Hand", "rotation.y", Curve::linear(0, 0, 2, 270));  // three quarters, not a quarter back
  play(c);
  run_to(1);
  const Vec3 e = hand->transform().local_euler_angles();
  // Half of 270 degrees. Blending the two end rotations by the shorter way would go back 90
  // degrees instead and show 315 here.
  EXPECT_NEAR(e.y, 135, 0.05f);
  EXPECT_NEAR(e.x, 30, 0.05f);
  run_to(2);
  EXPECT_NEAR(hand->transform().local_euler_angles().y, 270, 0.05f);
}

TEST_F(AnimationCurves, QuaternionAndScaleCurves) {
  auto c = clip("q", 1);
  const Quat half = Quat::angle_axis(90, Vec3::up());
  // The rotation is spread over four curves, one per component, and they must be combined into a
  // single quaternion before the comparison below holds.
  c->add_curve("Arm", "quaternion.x", Curve::constant(half.x));
  c->add_curve("Arm", "quaternion.y", Curve::constant(half.y));
  c->add_curve("Arm", "quaternion.z", Curve::constant(half.z));
  c->add_curve("Arm", "quaternion.w", Curve::constant(half.w));
  c->add_curve("Arm", "scale.y", Curve::linear(0, 1, 1, 3));
  play(c);
  run_to(1);
  EXPECT_TRUE(arm->transform().local_rotation() == half);
  EXPECT_TRUE(arm->transform().local_scale() == Vec3(1, 3, 1));
}

TEST_F(AnimationCurves, RegisteredFieldsOfComponentsAnimateByName) {
  auto* glow = hand->add_component<EventLog>();
  auto c = clip("fade", 2);
  c->add_curve("Arm/Hand", "EventLog.glow", Curve::linear(0, 0, 2, 8));
  c->add_curve("Arm/Hand", "EventLog.tint.a", Curve::linear(0, 1, 2, 0));
  // The same position can be reached through the registered class name as well as through the
  // short "position.y" form.
  c->add_curve("Arm", "Transform.local_position.y", Curve::linear(0, 0, 2, 6));
  play(c);
  run_to(1);
  EXPECT_NEAR(glow->glow, 4, 0.01f);
  EXPECT_NEAR(glow->tint.a, 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(glow->tint.r, 1) << "the other channels stay";
  EXPECT_NEAR(arm->transform().local_position().y, 3, 0.01f);
}

TEST_F(AnimationCurves, UnknownPropertiesAreRefusedWithOneErrorEach) {
  auto c = clip("bad", 1);
  struct Bad {
    const char* property;
    Curve curve;
  };
  // The rows fail for different reasons: an axis that positions lack, an unknown short name, a
  // field that is not a number, a missing field, an unknown class, a whole colour without a
  // channel, a curve without keys and a key that is NaN.
  const Bad bad[] = {
      {"position.w", Curve::constant(1)},       {"colour", Curve::constant(1)},
      {"EventLog.calls", Curve::constant(1)},   {"EventLog.nothing", Curve::constant(1)},
      {"NoSuchClass.x", Curve::constant(1)},    {"EventLog.tint", Curve::constant(1)},
      {"position.x", Curve()},                  {"position.x", Curve({{0, NAN, 0, 0}})},
  };
  // No player holds the clip yet, so a bad curve is turned down when it is added and not when it
  // is first played.
  for (const Bad& b : bad) EXPECT_FALSE(c->add_curve("", b.property, b.curve)) << b.property;
  EXPECT_EQ(log.errors().size(), std::size(bad));
  EXPECT_TRUE(c->curves().empty());
}

TEST_F(AnimationCurves, TimeScaleZeroHaltsAndUnscaledPlayersRunOn) {
  auto c = clip("slide", 2);
  c->add_curve("", "position.x", Curve::linear(0, 0, 2, 2));
  auto* menu = make("Menu")->add_component<Animation>();
  menu->unscaled_time = true;
  // Both players share one clip, yet each keeps its own time, which is why they can drift apart
  // below.
  menu->add_clip(c, "Default");
  menu->play("Default");
  play(c);
  eng().clock().set_time_scale(0);
  run_for(1);
  EXPECT_FLOAT_EQ(root->transform().local_position().x, 0);
  EXPECT_NEAR(menu->transform().local_position().x, 1, 0.01f);
  eng().clock().set_time_scale(1);
  run_for(1);
  // The slide covers 1 unit per second. The root is at 1 and not 2 because the halted second is
  // not caught up.
  EXPECT_NEAR(root->transform().local_position().x, 1, 0.01f);
}

}  // namespace
