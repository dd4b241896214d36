/*
 * Pins down when the engine calls a behaviour's hooks and when destroyed things disappear.
 * Recorder counts its own hook calls and writes some of them to a shared journal; the tests change
 * an object's state, step whole frames or game time, and compare the counts. Creation follows at
 * once when the object is active, start waits for the next frame, and destruction for the end of
 * the frame. The last test covers look-ups by name, path, tag and type.
 */
#include <gtest/gtest.h>

#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;
using core_test::Recorder;

namespace {

class Lifecycle : public testing_support::EngineTest {
 protected:
  Lifecycle() {
    core_test::register_test_classes();
    // The journal outlives a test, so lines left by an earlier one would break an exact comparison
    // in the next.
    core_test::journal().clear();
  }
};

TEST_F(Lifecycle, CreatedThenStartedOnceBeforeTheFirstFrameThenUpdated) {
  GameObject* o = make("A");
  auto* r = o->add_component<Recorder>();
  EXPECT_EQ(r->creates, 1);
  EXPECT_EQ(r->starts, 0);
  EXPECT_EQ(r->frames, 0);
  frames(3);
  EXPECT_EQ(r->starts, 1);
  EXPECT_EQ(r->frames, 3);
  EXPECT_EQ(r->late_frames, 3);
  EXPECT_EQ(core_test::journal(), (std::vector<std::string>{"create A", "start A"}));
}

TEST_F(Lifecycle, InactiveObjectGetsNoCallsAndStartsWhenFirstActivated) {
  GameObject* parent = make("Parent");
  parent->set_active(false);
  GameObject* child = make("Child", parent);
  auto* r = child->add_component<Recorder>();
  frames(2);
  EXPECT_EQ(r->creates, 0);
  EXPECT_EQ(r->starts, 0);
  EXPECT_EQ(r->frames, 0);
  parent->set_active(true);
  // No frame has run since set_active: the create hook fires inside that call, while start waits
  // for the frames below.
  EXPECT_EQ(r->creates, 1);
  frames(2);
  EXPECT_EQ(r->starts, 1);
  EXPECT_EQ(r->frames, 2);
  parent->set_active(false);
  frames(2);
  EXPECT_EQ(r->frames, 2);
  EXPECT_EQ(r->disables, 1);
  parent->set_active(true);
  frames(1);
  EXPECT_EQ(r->starts, 1) << "start runs once only";
  EXPECT_EQ(r->creates, 1);
  // One enable from the first activation and one from the second.
  EXPECT_EQ(r->enables, 2);
}

TEST_F(Lifecycle, DisabledBehaviourIsCreatedButNotStartedUntilEnabled) {
  GameObject* o = make("A");
  auto* r = o->add_component<Recorder>();
  // add_component already ran the create hook, as the object is active; disabling now holds back
  // start and updates.
  r->set_enabled(false);
  frames(2);
  EXPECT_EQ(r->creates, 1);
  EXPECT_EQ(r->starts, 0);
  r->set_enabled(true);
  frames(1);
  EXPECT_EQ(r->starts, 1);
  EXPECT_EQ(r->frames, 1);
}

TEST_F(Lifecycle, PhysicsStepsFollowGameTimeInFixedSteps) {
  auto* r = make("A")->add_component<Recorder>();
  run_for(1.0);
  // Fifty steps in one second makes a fixed step of 0.02 seconds of game time.
  EXPECT_EQ(r->physics_steps, 50);
  eng().clock().set_time_scale(0);
  run_for(1.0);
  EXPECT_EQ(r->physics_steps, 50) << "no physics while paused";
}

TEST_F(Lifecycle, DestructionHappensAtTheEndOfTheFrameAndEmptiesHandles) {
  GameObject* o = make("A");
  GameObject* child = make("B", o);
  auto* r = o->add_component<Recorder>();
  Handle<GameObject> ho(o), hc(child);
  Handle<Recorder> hr(r);
  frames(1);
  destroy(o);
  EXPECT_TRUE(ho) << "still there until the frame ends";
  EXPECT_TRUE(o->is_destroying());
  frames(1);
  EXPECT_FALSE(ho);
  EXPECT_FALSE(hc) << "children go with their parent";
  EXPECT_FALSE(hr);
  EXPECT_TRUE(ho == nullptr);
  EXPECT_EQ(core_test::journal().back(), "destroy A");
  EXPECT_EQ(scene().find("A"), nullptr);
}

// The child can be reached twice, by its own request and through its parent, and both orders must
// end in one release.
TEST_F(Lifecycle, AnObjectDestroyedWithItsParentOrByTheSceneIsFreedOnce) {
  // A child and its parent asked to go in the same frame, child first and parent first.
  for (bool child_first : {true, false}) {
    GameObject* parent = make("P");
    GameObject* child = make("C", parent);
    Handle<GameObject> hp(parent), hc(child);
    if (child_first) destroy(child);
    destroy(parent);
    if (!child_first) destroy(child);
    frames(1);
    EXPECT_FALSE(hp);
    EXPECT_FALSE(hc);
  }
  // Still waiting to be destroyed when the whole scene goes.
  GameObject* pending = make("Pending");
  make("Child", pending);
  destroy(pending);
  scene().destroy_all();
  EXPECT_EQ(scene().find("Pending"), nullptr);
}

TEST_F(Lifecycle, DelayedDestructionWaitsGameTime) {
  GameObject* o = make("A");
  Handle<GameObject> h(o);
  destroy(o, 1.0);
  run_for(0.9);
  EXPECT_TRUE(h);
  // 0.9 + 0.2 = 1.1 seconds, which passes the delay of 1.0.
  run_for(0.2);
  EXPECT_FALSE(h);
}

TEST_F(Lifecycle, DestroyingAComponentLeavesItsObject) {
  GameObject* o = make("A");
  auto* r = o->add_component<Recorder>();
  Handle<Recorder> hr(r);
  destroy(r);
  frames(1);
  EXPECT_FALSE(hr);
  EXPECT_EQ(o->get_component<Recorder>(), nullptr);
  EXPECT_EQ(scene().find("A"), o);
}

TEST_F(Lifecycle, ObjectsCreatedDuringAFrameStartBeforeTheirFirstUpdate) {
  struct Spawner : Behaviour {
    GameObject* spawned = nullptr;
    void on_frame() override {
      // Spawns once only, so the counts below belong to a single Recorder.
      if (!spawned) {
        spawned = game_object().scene()->create_object("Spawned");
        spawned->add_component<Recorder>();
      }
    }
  };
  ClassRegistry::instance().add<Spawner>("LifecycleSpawner");
  auto* s = make("S")->add_component<Spawner>();
  frames(1);
  ASSERT_NE(s->spawned, nullptr);
  auto* r = s->spawned->get_component<Recorder>();
  EXPECT_EQ(r->starts, 1) << "started in the same frame, after the routines phase";
  // Its first update comes in the next frame because it was made during this frame's update.
  EXPECT_EQ(r->frames, 0);
  frames(1);
  EXPECT_EQ(r->frames, 1);
}

TEST_F(Lifecycle, FindsByNamePathTagAndType) {
  GameObject* a = make("A");
  GameObject* b = make("B", a);
  GameObject* c = make("C", b);
  c->set_tag("enemy");
  c->add_component<Recorder>();
  GameObject* hidden = make("Hidden", a);
  hidden->set_active(false);
  GameObject* second_a = make("A");

  EXPECT_EQ(find_object("A"), a) << "first in hierarchy order";
  EXPECT_EQ(find_object("Hidden"), nullptr) << "global look-up sees active objects only";
  // Two roots are named A; the path follows the first.
  EXPECT_EQ(find_path("/A/B/C"), c);
  EXPECT_EQ(find_path("/A/Hidden"), hidden) << "paths include inactive children";
  EXPECT_EQ(find_path("A/Hidden"), hidden);
  EXPECT_EQ(a->find_child("B/C"), c);
  EXPECT_EQ(a->find_child("B/Nope"), nullptr);
  EXPECT_EQ(scene().find_with_tag("enemy"), c);
  EXPECT_EQ(scene().find_component<Recorder>(), c->get_component<Recorder>());
  // Deactivating the root makes C inactive too, so its tag stops matching, and the name A falls to
  // the second root.
  a->set_active(false);
  EXPECT_EQ(find_object("A"), second_a);
  EXPECT_EQ(scene().find_with_tag("enemy"), nullptr);
}

}  // namespace
