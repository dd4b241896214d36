// Trigger volumes: enter once, stay every physics step, exit once, for both sides; the
// shell-in-terrain count; destruction in the middle of a step.
#include <gtest/gtest.h>

#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

// Records the trigger events its object hears.
class TriggerLog : public Behaviour {
 public:
  int enters = 0, stays = 0, exits = 0;
  std::vector<std::string> events;
  std::vector<std::string>* journal = nullptr;  // outlives the object, if given
  std::string destroy_on_enter;  // destroys the object it meets, if so named
  bool destroy_self_on_enter = false;

  // Writes the event down before destroying anything, so the entry is kept even when the object
  // destroys itself. A shared journal also gives the order of events across objects, which the
  // separate `events` lists cannot.
  void on_trigger_enter(GameObject& other) override {
    ++enters;
    events.push_back("enter " + other.name());
    if (journal) journal->push_back(name() + " enter " + other.name());
    if (other.name() == destroy_on_enter) engine::destroy(&other);
    if (destroy_self_on_enter) engine::destroy(&game_object());
  }
  void on_trigger_stay(GameObject& other) override {
    ++stays;
    events.push_back("stay " + other.name());
    if (journal) journal->push_back(name() + " stay " + other.name());
  }
  void on_trigger_exit(GameObject& other) override {
    ++exits;
    events.push_back("exit " + other.name());
    if (journal) journal->push_back(name() + " exit " + other.name());
  }
};

// The shell's terrain rule: steps spent inside "Terrain" volumes since it last left one.
class TerrainCounter : public Behaviour {
 public:
  int terrain = 0;
  // Counts once per stay event, so the number equals physics steps only while the shell is inside
  // a single Terrain volume.
  void on_trigger_stay(GameObject& other) override {
    if (other.compare_tag("Terrain")) ++terrain;
  }
  void on_trigger_exit(GameObject& other) override {
    if (other.compare_tag("Terrain")) terrain = 0;
  }
};

class Triggers : public PhysicsTest {
 protected:
  Triggers() {
    // GoogleTest builds a new fixture for each test, while the class registry is one instance for
    // the whole process. The static flag keeps the later fixtures from adding the same names
    // again.
    static bool registered = false;
    if (!registered) {
      ClassRegistry::instance().add<TriggerLog>("TriggerLog");
      ClassRegistry::instance().add<TerrainCounter>("TerrainCounter");
      registered = true;
    }
  }

  // Has no Rigidbody, so the volume is static and raises events only when the other side brings a
  // body.
  GameObject* volume(const std::string& name, Vec3 position, Vec3 size) {
    GameObject* o = make(name);
    o->transform().set_position(position);
    auto* box = o->add_component<BoxCollider>();
    box->set_size(size);
    box->set_is_trigger(true);
    return o;
  }
};

TEST_F(Triggers, EnterOnceStayEachStepExitOnceOnBothSides) {
  physics().set_gravity(Vec3::zero());
  GameObject* pad = volume("EndPad", {0, 0, 0}, {2, 2, 2});
  auto* pad_log = pad->add_component<TriggerLog>();
  GameObject* tank = box_body("Tank", {-5, 0, 0});
  auto* tank_log = tank->add_component<TriggerLog>();
  body(tank).set_velocity({5, 0, 0});  // 0.1 m per step: 30 steps from touching to leaving
  // The half widths add up to 1 + 0.5 = 1.5 m, so the tank touches at x = -1.5 after about 35
  // steps and leaves at x = 1.5 after about 65. The 120 steps cover the whole passage. The count
  // of stays may be one off because both ends fall right on a step's edge.
  steps(120);
  for (TriggerLog* l : {pad_log, tank_log}) {
    EXPECT_EQ(l->enters, 1);
    EXPECT_EQ(l->exits, 1);
    EXPECT_NEAR(l->stays, 30, 1);
  }
  EXPECT_EQ(pad_log->events.front(), "enter Tank");
  EXPECT_EQ(pad_log->events[1], "stay Tank") << "the entering step counts as a stay too";
  EXPECT_EQ(pad_log->events.back(), "exit Tank");
  EXPECT_EQ(tank_log->events.back(), "exit EndPad");
  // No pair may stay on record once both sides have had their exit.
  EXPECT_EQ(physics().stats().overlaps, 0);
}

TEST_F(Triggers, ShellRestingInATerrainVolumeCountsEveryStepEvenAsleep) {
  ground(0);
  volume("Under", {0, 0, 0}, {4, 2, 4})->set_tag("Terrain");
  // With radius 0.1 the shell starts resting on the ground at y = 0, inside the volume that spans
  // y from -1 to 1. It therefore overlaps from the first step, and 11 steps give exactly 11.
  GameObject* shell = sphere_body("Bullet", {0, 0.1f, 0}, 0.1f, 0.2f);
  shell->set_tag("bullet");
  auto* counter = shell->add_component<TerrainCounter>();
  steps(11);
  EXPECT_EQ(counter->terrain, 11);
  steps(200);
  EXPECT_TRUE(body(shell).is_sleeping()) << "resting long enough to sleep";
  EXPECT_EQ(counter->terrain, 211) << "a sleeping body still stays";
  // Puts the shell well above the volume's top at y = 1. The exit is raised by the next step, not
  // by the move, so one step has to run before the count is read.
  shell->transform().set_position({0, 5, 0});
  steps(1);
  EXPECT_EQ(counter->terrain, 0) << "leaving resets the count";
}

TEST_F(Triggers, BodysTriggerMeetsStaticWallsAndTheBodysObjectHearsOfChildVolumes) {
  physics().set_gravity(Vec3::zero());
  GameObject* wall = ground(0, {1, 4, 4}, "Boundary");
  // `ground` places the box with its top at y = 0. Moving it centres the wall on the shell's path,
  // with its near face at x = 2.5.
  wall->transform().set_position({3, 0, 0});
  GameObject* shell = make("Bullet");
  auto* log_shell = shell->add_component<TriggerLog>();
  GameObject* sensor = make("Sensor", shell);
  auto* trigger = sensor->add_component<SphereCollider>();
  trigger->set_radius(0.3f);
  trigger->set_is_trigger(true);
  auto* log_sensor = sensor->add_component<TriggerLog>();
  // The body is added after the child's collider and has to take it up all the same. At 0.2 m per
  // step the sensor meets the wall after about 11 steps and is past it well before 30, since a
  // trigger is not stopped.
  shell->add_component<Rigidbody>()->set_velocity({10, 0, 0});
  auto* log_wall = wall->add_component<TriggerLog>();
  steps(30);
  EXPECT_EQ(log_sensor->enters, 1);
  EXPECT_EQ(log_shell->enters, 1) << "the body's object hears of its child's volume";
  ASSERT_EQ(log_wall->enters, 1);
  // The wall is told of the object that holds the collider, not of the parent that holds the body.
  EXPECT_EQ(log_wall->events.front(), "enter Sensor");
}

TEST_F(Triggers, StaticVolumeAndStaticGeometryRaiseNothing) {
  volume("Zone", {0, 0, 0}, {4, 4, 4})->add_component<TriggerLog>();
  GameObject* rock = ground(0, {1, 1, 1}, "Rock");
  auto* rock_log = rock->add_component<TriggerLog>();
  steps(10);
  EXPECT_EQ(rock_log->enters, 0) << "neither side has a body";
}

TEST_F(Triggers, DestroyingEitherSideMidStepSendsNothingFurther) {
  physics().set_gravity(Vec3::zero());
  // Bullet and Cog take their logs with them when destroyed, so what they heard can be read only
  // from a list outside them.
  std::vector<std::string> journal;
  auto logged = [&](GameObject* o) {
    auto* l = o->add_component<TriggerLog>();
    l->journal = &journal;
    return l;
  };
  GameObject* tank = volume("Player", {0, 0, 0}, {3, 3, 3});
  logged(tank)->destroy_on_enter = "Bullet";
  logged(sphere_body("Bullet", {0, 0, 0}, 0.2f));
  // The second pair sits 10 m away from the first, so the two cases run in the same step without
  // touching. Here the listener destroys itself, where Player destroys the other side.
  logged(volume("Cog", {10, 0, 0}, {1, 1, 1}))->destroy_self_on_enter = true;
  logged(box_body("Tank2", {10, 0, 0}));
  steps(5);
  // The exact list also fixes the order: in both pairs the volume hears before the body, whose own
  // enter is then dropped.
  EXPECT_EQ(journal, (std::vector<std::string>{"Player enter Bullet", "Cog enter Tank2"}))
      << "neither the stay of that step, nor the other side, nor any exit";
  EXPECT_EQ(scene().find("Bullet"), nullptr);
  EXPECT_EQ(scene().find("Cog"), nullptr);
  EXPECT_EQ(physics().stats().overlaps, 0);
}

TEST_F(Triggers, DisabledColliderLeavesWithoutAnExit) {
  physics().set_gravity(Vec3::zero());
  GameObject* zone = volume("Zone", {0, 0, 0}, {4, 4, 4});
  auto* zone_log = zone->add_component<TriggerLog>();
  GameObject* tank = box_body("Tank", {0, 0, 0});
  steps(3);
  // Deactivates the whole object, and its collider goes with it. The overlap is dropped silently:
  // stays remain at the 3 of the first three steps, and reactivating starts again with an enter.
  tank->set_active(false);
  steps(3);
  EXPECT_EQ(zone_log->enters, 1);
  EXPECT_EQ(zone_log->stays, 3);
  EXPECT_EQ(zone_log->exits, 0);
  tank->set_active(true);
  steps(1);
  EXPECT_EQ(zone_log->enters, 2) << "back again: a new contact";
}

}  // namespace
