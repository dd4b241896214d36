// Agents: reaching a destination and stopping short of it, partial paths, stopping,
// teleports, avoiding each other, and carrying a body on a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "nav_fixture.h"

using namespace engine;
using nav_test::NavTest;

namespace {

class Agents : public NavTest {};

TEST_F(Agents, ReachesAReachablePointAroundAWallAndStopsWithinItsStoppingDistance) {
  slab("Ground", 0, 0, {40, 1, 40});
  slab("Wall", 0, 0, {1, 3, 20}, 3);  // from z -10 to 10 across the straight way
  NavMeshAgent* a = agent("Tank", {-10, 0, 0});
  a->set_stopping_distance(1.5f);
  const Vec3 goal(10, 0, 0);
  ASSERT_TRUE(a->set_destination(goal));
  // Records the largest |z| while the agent is level with the wall, which is 1 thick around x = 0.
  // The wall ends at z = ±10, so a value above 10 proves a way round the end rather than through.
  float widest_at_wall = 0;
  bool faced_its_way = false;
  // Runs until the agent is both close enough and nearly still. The cap of 900 frames makes a
  // stuck agent fail the checks below instead of hanging the test.
  for (int i = 0; i < 900 && (flat_distance(a->transform().position(), goal) > 1.5f || a->velocity().length() > 0.05f); ++i) {
    frames(1);
    const Vec3 p = a->transform().position();
    if (std::fabs(p.x) < 0.5f) widest_at_wall = std::max(widest_at_wall, std::fabs(p.z));
    const Vec3 v = a->velocity();
    // Heading is compared only above speed 2, because a very small velocity has no meaningful
    // direction. A dot product of 0.9 allows about 26 degrees, and one matching frame is enough.
    if (v.length() > 2 && Vec3::dot(v.normalized(), a->transform().forward()) > 0.9f) faced_its_way = true;
  }
  const Vec3 p = a->transform().position();
  EXPECT_LE(flat_distance(p, goal), 1.5f);
  EXPECT_GT(flat_distance(p, goal), 0.5f) << "it stopped short rather than at the point";
  EXPECT_GT(widest_at_wall, 10.0f) << "went round the wall";
  EXPECT_TRUE(faced_its_way);
  EXPECT_EQ(a->path_status(), NavPathStatus::Complete);
  EXPECT_LE(a->remaining_distance(), 1.6f);
  frames(30);
  EXPECT_LT(flat_distance(a->transform().position(), p), 0.05f) << "and stays stopped";
  EXPECT_TRUE(log.errors().empty());
}

// The ground ends at x = 10 and the island begins at x = 25, so no path joins them. The limit of
// 8.5 rather than 10 leaves room for the agent's centre to stop short of the edge.
TEST_F(Agents, AnUnreachableDestinationGivesAPartialPathToItsNearestPoint) {
  slab("Near", 0, 0, {20, 1, 20});
  slab("Island", 30, 0, {10, 1, 10});
  NavMeshAgent* a = agent("Bot", {0, 0, 0});
  a->set_destination({30, 0, 0});
  frames(300);
  EXPECT_EQ(a->path_status(), NavPathStatus::Partial);
  EXPECT_GT(a->transform().position().x, 8.5f) << "waits at the edge nearest the island";

  NavMeshAgent* b = agent("Wanderer", {0, 0, -5});
  // A finite point off the mesh is still accepted: the call returns true, logs an error and heads
  // for the nearest edge, here z = -10. A NaN destination, by contrast, returns false.
  ASSERT_TRUE(b->set_destination({0, 0, -80}));  // far off the mesh
  frames(240);
  EXPECT_EQ(b->path_status(), NavPathStatus::Partial);
  EXPECT_LT(b->transform().position().z, -8.5f);
  EXPECT_TRUE(log.has_error_containing("NavMeshAgent on Wanderer: destination (0, 0, -80) is off the navigation mesh"));
}

TEST_F(Agents, ZeroVelocityAndAPathResetStopItAtOnce) {
  slab("Ground", 0, 0, {60, 1, 60});
  NavMeshAgent* a = agent("Bot", {-20, 0, 0}, 8);
  a->set_destination({20, 0, 0});
  frames(60);
  // Without real speed beforehand, the stop below would prove nothing.
  ASSERT_GT(a->velocity().length(), 5.0f);
  a->set_velocity(Vec3::zero());
  // Clearing the velocity removes the momentum and resetting the path removes the goal; with
  // either left over, the agent could drift past the 0.02 allowed. Having no path also means a
  // remaining distance of 0.
  a->reset_path();
  EXPECT_FALSE(a->has_path());
  const Vec3 held = a->transform().position();
  frames(30);
  EXPECT_LT(flat_distance(a->transform().position(), held), 0.02f);
  EXPECT_EQ(a->remaining_distance(), 0.0f);
}

// The crowd steps 30 times a second whatever the frame rate, and frames between its steps
// show the agent gliding on; a crowd rate of 0 steps it every frame.
TEST_F(Agents, TheCrowdKeepsItsOwnRateAndFramesBetweenItsStepsGlide) {
  slab("Ground", 0, 0, {60, 1, 60});
  auto* settings = make("_Nav")->add_component<NavSettings>();
  struct Case {
    double frame;
    int crowd_rate;
  };
  std::vector<float> travelled;
  int n = 0;
  // The cases are one frame per crowd step, two frames per step, 4.8 frames per step (144 / 30),
  // and a step on every frame.
  for (const Case c : {Case{1.0 / 30, 30}, Case{1.0 / 60, 30}, Case{1.0 / 144, 30}, Case{1.0 / 60, 0}}) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " s, crowd rate " << c.crowd_rate);
    settings->set_crowd_rate(c.crowd_rate);
    ASSERT_TRUE(nav().build().ok);
    eng().clock().set_virtual_step(c.frame);
    NavMeshAgent* a = agent("Bot " + std::to_string(n++), {-20, 0, 0}, 5);
    a->set_destination({20, 0, 0});
    // Half a second is 15, 30 or 72 frames depending on the case. Rounding matters because the
    // division can land just below a whole number, and a plain cast would then drop a frame.
    frames(int(std::lround(0.5 / c.frame)));  // under way
    const float from = a->transform().position().x;
    int still_frames = 0;
    float last = from;
    for (int i = 0; i < int(std::lround(2.0 / c.frame)); ++i) {
      frames(1);
      const float x = a->transform().position().x;
      // At speed 5 even the shortest frame, 1/144 s, covers about 0.035, far above this threshold.
      // An agent that moved only on crowd steps would be caught standing still in between.
      if (x - last < 1e-4f) ++still_frames;
      last = x;
    }
    EXPECT_EQ(still_frames, 0) << "moved on every frame";
    travelled.push_back(last - from);
    // A frame passes before the next case places its agent on the same spot, where a leftover one
    // would be in its way.
    engine::destroy(&a->game_object());
    frames(1);
  }
  // One crowd step at speed 5 covers about 0.17, so the tolerance absorbs a difference of one step
  // between cases. Full speed for 2 s would give 10.
  for (float d : travelled) EXPECT_NEAR(d, travelled[0], 0.25f) << "the same way in the same time";
  EXPECT_GT(travelled[0], 8.0f);
}

TEST_F(Agents, StoppedFlagBrakesAndReleaseGoesOn) {
  slab("Ground", 0, 0, {60, 1, 60});
  NavMeshAgent* a = agent("Bot", {-20, 0, 0}, 6);
  a->set_destination({20, 0, 0});
  frames(60);
  // Unlike a path reset, this flag keeps the destination: after the release the agent drives on
  // without another set_destination.
  a->set_is_stopped(true);
  frames(60);
  EXPECT_LT(a->velocity().length(), 0.05f);
  EXPECT_TRUE(a->has_path()) << "the path is kept";
  const float x = a->transform().position().x;
  a->set_is_stopped(false);
  frames(60);
  EXPECT_GT(a->transform().position().x, x + 3);
}

TEST_F(Agents, AnObjectMovedByCodeIsPickedUpWhereItStands) {
  slab("Ground", 0, 0, {60, 1, 60});
  NavMeshAgent* a = agent("Bot", {-20, 0, -20});
  a->set_destination({20, 0, 20});
  frames(30);
  // The position is written through the transform, not the agent. The next frame must adopt it
  // rather than pull the object back, and the destination must survive, since it is not set again.
  a->transform().set_position({15, 0, -15});  // a respawn
  frames(1);
  EXPECT_LT(flat_distance(a->transform().position(), {15, 0, -15}), 0.2f);
  frames(600);
  EXPECT_LT(flat_distance(a->transform().position(), {20, 0, 20}), 0.5f);
}

TEST_F(Agents, TwentyFiveAgentsCrossingOneMeshKeepApart) {
  slab("Ground", 0, 0, {60, 1, 60});
  std::vector<NavMeshAgent*> agents;
  std::vector<Vec3> goals;
  for (int i = 0; i < 25; ++i) {
    // The agents start evenly on a circle of radius 14, about 3.5 apart, and each heads for the
    // opposite point, so all the straight routes meet in the centre.
    const float angle = float(i) / 25 * 2 * kPi;
    const Vec3 at(std::cos(angle) * 14, 0, std::sin(angle) * 14);
    agents.push_back(agent("Bot " + std::to_string(i), at, 4));
    goals.push_back(-at);
  }
  for (size_t i = 0; i < agents.size(); ++i) agents[i]->set_destination(goals[i]);
  float closest = std::numeric_limits<float>::infinity();
  for (int f = 0; f < 900; ++f) {
    frames(1);
    // All 300 pairs are compared after every frame, since agents could pass through each other
    // midway and still end up well apart.
    for (size_t i = 0; i < agents.size(); ++i)
      for (size_t j = i + 1; j < agents.size(); ++j)
        closest = std::min(closest, flat_distance(agents[i]->transform().position(), agents[j]->transform().position()));
  }
  // Two agents just touching are 1.0 apart, so this limit tolerates an overlap of up to 0.4 in the
  // crush.
  EXPECT_GT(closest, 0.6f) << "radius 0.5 each: they may brush, never pass through each other";
  int arrived = 0;
  // Each comparison adds 0 or 1. Two agents may still be short of their goals without failing the
  // test.
  for (size_t i = 0; i < agents.size(); ++i) arrived += flat_distance(agents[i]->transform().position(), goals[i]) < 1.0f;
  EXPECT_GE(arrived, 23) << "and they get across";
}

TEST_F(Agents, AnAgentCarriesTheBodyOnItsChild) {
  slab("Ground", 0, 0, {40, 1, 40});
  NavMeshAgent* a = agent("Tank", {-10, 0, 0});
  GameObject* hull = make("rb", &a->game_object());
  // The box is 1 high, so at 0.6 its underside starts 0.1 above the ground. It has to fall for its
  // centre to settle at the 0.5 checked below.
  hull->transform().set_local_position({0, 0.6f, 0});
  hull->add_component<BoxCollider>()->set_size({1, 1, 1.5f});
  auto* rb = hull->add_component<Rigidbody>();
  // Sideways movement and yaw are frozen so that physics leaves them to the agent's transform.
  // Height stays free, which lets gravity set the body down.
  rb->set_constraints(kFreezePositionX | kFreezePositionZ | kFreezeRotationY);
  a->set_destination({10, 0, 5});
  frames(400);
  EXPECT_LT(flat_distance(a->transform().position(), {10, 0, 5}), 0.5f);
  EXPECT_LT(flat_distance(hull->transform().position(), a->transform().position()), 0.05f) << "carried along";
  EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.1f) << "resting on the ground under physics";
}

TEST_F(Agents, BadValuesAreRefusedWithALogLine) {
  slab("Ground", 0, 0, {20, 1, 20});
  NavMeshAgent* a = agent("Bot", {0, 0, 0});
  // A negative speed becomes 0; the agent does not keep its earlier speed.
  a->set_speed(-3);
  EXPECT_EQ(a->speed(), 0.0f);
  a->set_speed(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(a->speed(), 0.0f);
  EXPECT_FALSE(a->set_destination({std::numeric_limits<float>::quiet_NaN(), 0, 0}));
  a->set_velocity({0, std::numeric_limits<float>::infinity(), 0});
  EXPECT_TRUE(log.has_error_containing("NavMeshAgent on Bot: speed -3"));
  EXPECT_TRUE(log.has_error_containing("NavMeshAgent on Bot: destination"));
  EXPECT_TRUE(log.has_error_containing("NavMeshAgent on Bot: velocity"));

  // The ground reaches only 10 from the origin, so this agent starts with no mesh under it.
  NavMeshAgent* lost = agent("Lost", {100, 0, 100});
  frames(10);
  EXPECT_FALSE(lost->is_on_nav_mesh());
  int lines = 0;
  for (const auto& line : log.errors()) lines += line.find("NavMeshAgent on Lost") != std::string::npos;
  // The count must be exactly one: a message on each of the ten waiting frames would flood the
  // log.
  EXPECT_EQ(lines, 1) << "logged once while it waits";
  // Moving the object onto the ground is enough; the agent has to find the mesh by itself within
  // two frames.
  lost->transform().set_position({5, 0, 5});
  frames(2);
  EXPECT_TRUE(lost->is_on_nav_mesh());
}

}  // namespace
