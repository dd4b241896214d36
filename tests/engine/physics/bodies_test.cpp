// Bodies in motion: falling and resting, the respawn pattern, constraints, spin limits,
// sleep, kinematic bodies, compound shapes, the layer matrix and scene files.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/scene_manager.h"
#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

class Bodies : public PhysicsTest {};

TEST_F(Bodies, FallsAndComesToRestOnTheHeightField) {
  HeightFieldCollider* terrain = hills();
  GameObject* crate = box_body("Crate", {10, 12, 21});
  GameObject* plank = box_body("Plank", {20, 12, 8}, {3, 0.2f, 1});
  plank->transform().set_rotation(Quat::euler(30, 20, 10));
  // Ten steps of 0.02 s under normal gravity give about -2 m/s, well past the -1 asked for.
  steps(10);
  EXPECT_LT(body(crate).velocity().y, -1.0f) << "falling";
  steps(240);
  for (GameObject* o : {crate, plank}) {
    const Vec3 p = o->transform().position();
    // Slow, above the surface and within 1 m of it: the three together rule out a body that is
    // still falling, has sunk in or hangs in the air.
    EXPECT_LT(body(o).velocity().length(), 0.05f) << o->name() << " at rest";
    EXPECT_GT(p.y, terrain->sample_height(p)) << o->name() << " stays above the ground";
    EXPECT_LT(p.y, terrain->sample_height(p) + 1.0f) << o->name() << " lies on it";
  }
  const Vec3 c = crate->transform().position();
  // A unit box lying flat has its centre 0.5 above the ground; the wide tolerance allows for a
  // slope, where the height is measured straight down from the centre.
  EXPECT_NEAR(c.y - terrain->sample_height(c), 0.5f, 0.25f);
}

TEST_F(Bodies, ATankDrivesOverHillsWithoutSinkingOrTakingOff) {
  HeightFieldCollider* terrain = hills();
  GameObject* tank = box_body("Tank", {4, 6, 16}, {2, 1, 3}, 10);
  // A yaw of 90 degrees points the tank's forward along world +x, which is why its progress is
  // checked on x below.
  tank->transform().set_rotation(Quat::euler(0, 90, 0));
  body(tank).set_drag(1);
  body(tank).set_angular_drag(2);
  // Presses the tank down along its own axis, adding 4 m/s² at 10 kg, so the push holds it against
  // a slope even when it is tilted.
  tank->add_component<ConstantForce>()->set_relative_force({0, -40, 0});
  steps(100);
  // Started beyond any real gap, each on the wrong side, so that the first sample replaces both.
  float lowest = 1e9f, highest = -1e9f;
  for (int i = 0; i < 200; ++i) {
    body(tank).add_relative_force({0, 0, 150});
    steps(1);
    // The box's lowest corner against the ground under it.
    float bottom = 1e9f, ground = -1e9f;
    // The bits of k pick the sign of each half extent of the 2 x 1 x 3 box, so 0 to 7 visit all
    // eight corners: k = 5 gives (1, -0.5, 1.5).
    for (int k = 0; k < 8; ++k) {
      const Vec3 corner = tank->transform().transform_point({k & 1 ? 1.f : -1.f, k & 2 ? 0.5f : -0.5f, k & 4 ? 1.5f : -1.5f});
      // The ground is sampled under the lowest corner and not under the centre, because on a slope
      // the two heights differ.
      if (corner.y < bottom) {
        bottom = corner.y;
        ground = terrain->sample_height(corner);
      }
    }
    lowest = std::min(lowest, bottom - ground);
    highest = std::max(highest, bottom - ground);
  }
  EXPECT_GT(tank->transform().position().x, 15.0f) << "it got somewhere";
  EXPECT_GT(lowest, -0.1f) << "never sinks into the ground";
  EXPECT_LT(highest, 0.5f) << "never jumps off it";
  // A dot product of 0.8 between the two up directions is a lean of about 37 degrees.
  EXPECT_GT(Vec3::dot(tank->transform().up(), Vec3::up()), 0.8f) << "stays on its tracks";
}

TEST_F(Bodies, RespawnPatternTeleportsWithoutSpikeOrContactBlast) {
  ground();
  // A box 1 m high with its centre at 0.5 starts just touching the ground, so there is no fall to
  // disturb the speeds measured later.
  GameObject* tank = box_body("Tank", {0, 0.5f, 0}, {2, 1, 3}, 10);
  const Vec3 start = tank->transform().position();
  steps(30);
  body(tank).set_velocity({6, 0, 4});
  steps(40);
  // Without a real distance covered, finding the tank at its start again would prove nothing.
  ASSERT_GT((tank->transform().position() - start).length(), 3.0f);
  // Back to the start, a little sunk into the ground as a recorded pose may be.
  body(tank).set_is_kinematic(true);
  tank->transform().set_pose(start - Vec3(0, 0.05f, 0), Quat::euler(0, 90, 0));
  // The order matters: the pose is set while the body is kinematic, and it becomes dynamic again
  // only afterwards. The old velocity of about 7.2 m/s must not come back, nor may the 5 cm
  // overlap with the ground throw the tank out.
  body(tank).set_is_kinematic(false);
  float fastest = 0;
  for (int i = 0; i < 50; ++i) {
    steps(1);
    // Keeps the peak over all 50 steps, since a blast may die away before the last one.
    fastest = std::max(fastest, body(tank).velocity().length());
  }
  EXPECT_LT(fastest, 0.6f) << "no velocity kept and no blast out of the ground";
  EXPECT_LT((tank->transform().position() - start).length(), 0.1f);
  EXPECT_NEAR(tank->transform().euler_angles().y, 90.0f, 0.5f);
}

TEST_F(Bodies, ConstraintMask42HoldsXAndZAndTheYaw) {
  ground();
  GameObject* bot = box_body("Bot", {3, 4, -2}, {2, 1, 2}, 5);
  // The three flags together make 42, the same mask that the scene file test below writes as a
  // plain number.
  body(bot).set_constraints(kFreezePositionX | kFreezePositionZ | kFreezeRotationY);
  ASSERT_EQ(body(bot).constraints(), 42);
  for (int i = 0; i < 60; ++i) {
    body(bot).add_force({500, 0, -300});
    body(bot).add_torque({0, 400, 0});
    // Pushes 1 m to the side of the centre, which gives a turning moment of -200 about the
    // vertical. With the torque of 400 above, 200 is left over, so the yaw is really put to the
    // test.
    body(bot).add_force_at_position({0, 0, 200}, bot->transform().position() + Vec3(1, 0, 0));
    steps(1);
  }
  const Vec3 p = bot->transform().position();
  EXPECT_NEAR(p.x, 3.0f, 1e-3f);
  EXPECT_NEAR(p.z, -2.0f, 1e-3f);
  EXPECT_NEAR(p.y, 0.5f, 0.05f) << "still falls and lands";
  const Vec3 forward = bot->transform().forward();
  // The heading is the angle of forward in the ground plane, 0 when the bot still faces +z.
  EXPECT_NEAR(std::atan2(forward.x, forward.z), 0.0f, 1e-3f) << "no turn about the vertical";
}

TEST_F(Bodies, MaximumAngularVelocityIsHonoured) {
  physics().set_gravity(Vec3::zero());
  GameObject* spinner = box_body("Spinner", {0, 5, 0});
  // The same body takes both limits in turn, so raising the limit from 7 to 50 must take effect on
  // a body that is already spinning.
  for (float limit : {7.0f, 50.0f}) {
    body(spinner).set_max_angular_velocity(limit);
    // Far more than either limit allows, so the speed afterwards is the limit itself.
    body(spinner).add_torque({0, 1e5f, 0}, ForceMode::Impulse);
    steps(1);
    EXPECT_NEAR(body(spinner).angular_velocity().length(), limit, limit * 1e-3f);
    const float before = spinner->transform().euler_angles().y;
    steps(1);
    float turned = std::fabs(spinner->transform().euler_angles().y - before);
    // The yaw wraps round at 360: going from 350 to 10 degrees reads as 340, and the smaller of
    // 340 and 20 is the real turn.
    turned = std::min(turned, 360 - turned);
    // A limit of 7 rad/s allows 0.14 rad in a step of 0.02 s, about 8 degrees; 50 rad/s allows 1
    // rad, about 57.3.
    EXPECT_LE(turned, limit * 0.02f * kRad2Deg + 0.01f) << "the pose turns no faster either";
  }
}

TEST_F(Bodies, SleepHoldsABodyUntilWokenOrPushed) {
  // There is no ground here, so a ball that is awake must fall.
  GameObject* ball = sphere_body("Ball", {0, 10, 0});
  steps(1);
  body(ball).sleep();
  steps(20);
  EXPECT_TRUE(body(ball).is_sleeping());
  // The one step before sleep drops the ball by about 0.004 m, inside the tolerance; 20 steps
  // awake would drop it by about 0.8 m.
  EXPECT_NEAR(ball->transform().position().y, 10.0f, 0.01f);
  body(ball).wake_up();
  steps(20);
  EXPECT_FALSE(body(ball).is_sleeping());
  EXPECT_LT(ball->transform().position().y, 9.5f);

  body(ball).sleep();
  steps(2);
  // Given while the ball sleeps and without wake_up, so the force itself has to do the waking.
  body(ball).add_force({100, 0, 0});
  steps(1);
  EXPECT_FALSE(body(ball).is_sleeping()) << "a force wakes it";
  EXPECT_GT(body(ball).velocity().x, 1.0f);
}

TEST_F(Bodies, SleepRequestedBeforeTheFirstStepHolds) {
  GameObject* tank = box_body("Tank", {0, 3, 0});
  // Asked for before the simulation has stepped at all, so the request must last until the body is
  // in the world. The tolerance of 1e-4 is smaller than the 0.004 m of a single step's fall.
  body(tank).sleep();
  steps(10);
  EXPECT_TRUE(body(tank).is_sleeping());
  EXPECT_NEAR(tank->transform().position().y, 3.0f, 1e-4f);
}

TEST_F(Bodies, KinematicBodyFollowsItsTransformAndPushesOthers) {
  ground();
  GameObject* pusher = box_body("Pusher", {-3, 1, 0}, {1, 2, 4}, 100);
  body(pusher).set_is_kinematic(true);
  GameObject* crate = box_body("Crate", {0, 0.5f, 0});
  steps(20);
  for (int i = 0; i < 60; ++i) {
    // 60 moves of 0.05 m take the pusher from x = -3 to 0.
    pusher->transform().translate({0.05f, 0, 0}, Space::World);
    steps(1);
  }
  EXPECT_NEAR(pusher->transform().position().x, 0.0f, 1e-4f) << "moves exactly as told";
  EXPECT_NEAR(pusher->transform().position().y, 1.0f, 1e-4f) << "no gravity for a kinematic body";
  // The pusher's front face ends at 0.5 and the crate is half a metre deep on that side, so its
  // centre is driven to about 1.0.
  EXPECT_GT(crate->transform().position().x, 0.9f) << "the crate was pushed ahead";
}

TEST_F(Bodies, MovingStaticGeometryByCodeMovesIt) {
  GameObject* shelf = ground(0, {2, 0.2f, 2}, "Shelf");
  // Dropped at x = 6, clear of the shelf's first place, so nothing can catch it unless the move
  // reaches the simulation.
  GameObject* ball = sphere_body("Ball", {6, 3, 0});
  steps(10);
  // Done while the ball is still falling. The shelf is 0.2 thick, so a centre at -0.1 puts its top
  // at 0 and a ball of radius 0.5 rests at 0.5.
  shelf->transform().set_position({6, -0.1f, 0});
  steps(100);
  EXPECT_NEAR(ball->transform().position().y, 0.5f, 0.05f) << "caught by the shelf at its new place";
}

TEST_F(Bodies, StaticGeometryThatJoinedLateOrLeftABodyFollowsWhatCodeDoesToIt) {
  // The step looks only at the static geometry it has listed: each way of becoming (or
  // ceasing to be) static geometry after the first step must be listed again.
  GameObject* settings = make("_Settings");
  // Layers 8 and 9 pass through each other; the floor and the third ball are put on them later.
  settings->add_component<PhysicsSettings>()->set_ignored_layer_pairs({Vec2(8, 9)});
  GameObject* gone = ground(0, {2, 0.2f, 2}, "Gone");
  GameObject* floor = ground(0, {2, 0.2f, 2}, "Floor");
  floor->transform().set_position({12, -0.1f, 0});
  GameObject* carrier = box_body("Carrier", {0, 10, 0});
  body(carrier).set_is_kinematic(true);
  // As a child of the carrier, the plate belongs to the carrier's body and is not static geometry
  // until its parent is cleared.
  GameObject* plate = make("Plate", carrier);
  plate->transform().set_local_position({0, 2, 0});
  plate->add_component<BoxCollider>()->set_size({2, 0.2f, 2});
  steps(2);
  GameObject* late = ground(0, {2, 0.2f, 2}, "Late");
  destroy(gone);
  plate->transform().set_parent(nullptr);
  // Steps between joining and moving, so the late shelf and the freed plate are already in the
  // world at their old places and the moves below have to be noticed on their own.
  steps(2);
  late->transform().set_position({6, -0.1f, 0});
  plate->transform().set_position({-6, -0.1f, 0});
  // The floor changes its layer and nothing else, so a check of poses alone would miss it.
  floor->set_layer(8);
  const struct {
    const char* ball;
    Vec3 at;
    int layer;
    bool caught;
  } cases[] = {{"over the late shelf, moved", {6, 3, 0}, 0, true},
               {"over the plate freed from its body, moved", {-6, 3, 0}, 0, true},
               {"over the floor, put on a layer it passes through", {12, 3, 0}, 9, false}};
  std::vector<GameObject*> balls;
  for (const auto& c : cases) {
    balls.push_back(sphere_body(c.ball, c.at));
    balls.back()->set_layer(c.layer);
  }
  // Two seconds, enough to fall 3 m and settle, or to drop far below -1 when nothing is in the
  // way.
  steps(100);
  for (size_t i = 0; i < balls.size(); ++i) {
    const float y = balls[i]->transform().position().y;
    if (cases[i].caught) EXPECT_NEAR(y, 0.5f, 0.05f) << cases[i].ball;
    else EXPECT_LT(y, -1.0f) << cases[i].ball;
  }
  // The late shelf, the plate and the floor. The destroyed one is gone, and the carrier's box
  // belongs to a body.
  EXPECT_EQ(physics().stats().static_colliders, 3);
}

TEST_F(Bodies, ChildCollidersFormOneBodyWithItsMassBetweenThem) {
  ground();
  GameObject* tank = make("Tank");
  tank->transform().set_position({0, 3, 0});
  for (float x : {-1.5f, 1.5f}) {
    GameObject* track = make(x < 0 ? "Left" : "Right", tank);
    track->transform().set_local_position({x, 0, 0});
    track->add_component<BoxCollider>()->set_size({1, 1, 3});
  }
  // Added after the children and their colliders, so the body must gather shapes that were there
  // before it.
  auto* rb = tank->add_component<Rigidbody>();
  steps(1);
  // Equal boxes at x = -1.5 and 1.5 balance at 0; with one track left out, the centre would sit at
  // the other.
  EXPECT_NEAR(rb->world_center_of_mass().x, 0.0f, 1e-3f);
  steps(150);
  EXPECT_NEAR(tank->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(Vec3::dot(tank->transform().up(), Vec3::up()), 1.0f, 1e-3f) << "rests level on both tracks";
  EXPECT_EQ(physics().stats().bodies, 1);
}

TEST_F(Bodies, AColliderPutUnderABodyJoinsItAndLeavesItWhenTakenAway) {
  physics().set_gravity(Vec3::zero());
  GameObject* tank = box_body("Tank", {0, 0, 0});
  GameObject* turret = make("Turret");
  turret->transform().set_position({0, 1, 0});
  turret->add_component<BoxCollider>();
  steps(1);
  // A collider with no body above it counts as static geometry.
  EXPECT_EQ(physics().stats().static_colliders, 1);
  turret->transform().set_parent(&tank->transform());
  steps(1);
  EXPECT_EQ(physics().stats().static_colliders, 0);
  // Two unit boxes centred at y = 0 and y = 1 have their common centre at 0.5.
  EXPECT_NEAR(body(tank).world_center_of_mass().y, 0.5f, 1e-3f) << "the body's mass now spans both boxes";
  body(tank).set_velocity({1, 0, 0});
  steps(10);
  // 1 m/s for ten steps of 0.02 s is 0.2 m.
  EXPECT_NEAR(turret->transform().position().x, 0.2f, 1e-3f) << "and it rides along";
  turret->transform().set_parent(nullptr);
  // Moved away after leaving, so that it stands clear of the tank when it becomes static again.
  turret->transform().set_position({5, 5, 5});
  steps(1);
  EXPECT_EQ(physics().stats().static_colliders, 1);
}

TEST_F(Bodies, LayerMatrixLetsChosenLayersPassThrough) {
  GameObject* floor = ground();
  floor->set_layer(8);
  GameObject* ghost = sphere_body("Ghost", {-2, 2, 0});
  ghost->set_layer(9);
  GameObject* solid = sphere_body("Solid", {2, 2, 0});
  GameObject* settings = make("_Settings");
  auto* s = settings->add_component<PhysicsSettings>();
  s->set_ignored_layer_pairs({Vec2(8, 9)});
  steps(100);
  EXPECT_FALSE(physics().layers_collide(8, 9));
  // Layer 9 still collides with itself: ignoring the pair (8, 9) does not switch off either layer
  // as a whole.
  EXPECT_TRUE(physics().layers_collide(9, 9));
  // Both balls start at the same height over the same floor, so the layer alone makes one fall
  // through while the other rests at its radius.
  EXPECT_LT(ghost->transform().position().y, -5.0f);
  EXPECT_NEAR(solid->transform().position().y, 0.5f, 0.05f);
}

TEST_F(Bodies, ContinuousDetectionStopsFastShellsAtThinWalls) {
  physics().set_gravity(Vec3::zero());
  GameObject* wall = make("Wall");
  wall->transform().set_position({0, 0, 10});
  // The wall fills z from 9.95 to 10.05. At 200 m/s a shell moves 4 m a step, so the discrete one
  // stands at 8 and then at 12 and never overlaps the wall.
  wall->add_component<BoxCollider>()->set_size({10, 10, 0.1f});
  GameObject* discrete = sphere_body("Discrete", {-2, 0, 0}, 0.1f);
  GameObject* continuous = sphere_body("Continuous", {2, 0, 0}, 0.1f);
  body(continuous).set_collision_detection(CollisionDetection::Continuous);
  for (GameObject* o : {discrete, continuous}) body(o).set_velocity({0, 0, 200});
  steps(10);
  EXPECT_GT(discrete->transform().position().z, 20.0f) << "tunnels through";
  EXPECT_LT(continuous->transform().position().z, 10.0f) << "stopped by the wall";
}

TEST_F(Bodies, BodyWithoutCollisionDetectionFallsThroughEverything) {
  ground();
  GameObject* placeholder = box_body("SERVER", {0, 2, 0});
  body(placeholder).set_detect_collisions(false);
  // Two seconds of free fall is nearly 20 m, so ending below -5 means that the ground did not hold
  // it.
  steps(100);
  EXPECT_LT(placeholder->transform().position().y, -5.0f);
}

TEST_F(Bodies, BodyOnAChildMovesWithItsParentAndKeepsItsOwnMotion) {
  ground();
  GameObject* root = make("Bot");
  GameObject* hull = make("rb", root);
  hull->transform().set_local_position({0, 2, 0});
  hull->add_component<BoxCollider>();
  // The body sits on the child and the root has none, so moving the root has to carry a simulated
  // body along.
  hull->add_component<Rigidbody>();
  steps(60);
  EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.05f);
  // The hull has landed by now. 20 moves of 0.1 m carry the root 2 m, and the hull must follow
  // without losing its rest height.
  for (int i = 0; i < 20; ++i) {
    root->transform().translate({0.1f, 0, 0}, Space::World);
    steps(1);
  }
  EXPECT_NEAR(hull->transform().position().x, 2.0f, 0.05f) << "carried by the parent";
  EXPECT_NEAR(hull->transform().position().y, 0.5f, 0.05f);
}

TEST_F(Bodies, SceneFilesConfigureBodiesCollidersAndSettings) {
  // The ground is 1 thick and centred at -0.5, so its top is at 0. The tank carries a trigger
  // sphere that reaches below its solid box, which the resting height checked at the end depends
  // on.
  const auto file = profile().write("scene.json", R"({"objects": [
    {"name": "_Settings", "components": [{"type": "PhysicsSettings", "gravity": [0, -20, 0],
                                          "ignored_layer_pairs": [[15, 15]]}]},
    {"name": "Ground", "position": [0, -0.5, 0],
     "components": [{"type": "BoxCollider", "size": [20, 1, 20], "friction": 0.9}]},
    {"name": "Tank", "tag": "Player", "position": [0, 3, 0],
     "components": [{"type": "Rigidbody", "mass": 12, "drag": 0.5, "constraints": 42, "max_angular_velocity": 50,
                     "collision_detection": 1},
                    {"type": "BoxCollider", "size": [2, 1, 3], "center": [0, 0.5, 0]},
                    {"type": "SphereCollider", "radius": 2.5, "is_trigger": true},
                    {"type": "ConstantForce", "relative_force": [0, -40, 0]}]}
  ]})");
  ASSERT_TRUE(eng().scenes().load_file_now(file, "Physics"));
  GameObject* tank = scene().find("Tank");
  // An assertion, as the tank is used through this pointer from here on.
  ASSERT_NE(tank, nullptr);
  auto& rb = body(tank);
  EXPECT_FLOAT_EQ(rb.mass(), 12);
  EXPECT_FLOAT_EQ(rb.drag(), 0.5f);
  EXPECT_EQ(rb.constraints(), 42);
  EXPECT_EQ(rb.collision_detection(), CollisionDetection::Continuous);
  EXPECT_EQ(tank->get_component<ConstantForce>()->relative_force(), Vec3(0, -40, 0));
  EXPECT_EQ(physics().gravity(), Vec3(0, -20, 0));
  // A pair may name the same layer twice, which stops objects on that layer from touching one
  // another.
  EXPECT_FALSE(physics().layers_collide(15, 15));
  steps(100);
  // The box is centred 0.5 above the tank's origin and is 1 high, so its bottom is at the origin
  // and the tank rests at 0. Were the trigger solid, it would hold the tank up at 2.5.
  EXPECT_NEAR(tank->transform().position().y, 0.0f, 0.05f) << "its box, lifted by the centre, rests on the ground";
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

}  // namespace

namespace physics_test {
namespace {

// A tank carries a trigger volume for pickups and shells next to its solid shape; the
// trigger must not let the body sink through the ground.
TEST_F(Bodies, ABodyCarryingATriggerStillRestsOnTheHeightField) {
  hills();
  // Both orders of parts: body first, then its shapes, and the trigger before the solid.
  engine::GameObject* tank = make("Tank");
  tank->transform().set_position({16, 8, 16});
  tank->add_component<engine::Rigidbody>()->set_mass(10);
  tank->add_component<engine::BoxCollider>()->set_size({2, 1, 2.7f});
  auto* trigger = tank->add_component<engine::BoxCollider>();
  // Larger than the solid box and 0.25 m lower at the bottom, so the trigger meets the ground
  // first.
  trigger->set_size({2.2f, 1.5f, 3});
  trigger->set_is_trigger(true);
  // Built while inactive, as a scene file builds it: the parts are set before they join.
  engine::GameObject* other = make("Other");
  // While it is inactive the parts can be added in any order; here the trigger comes first and the
  // body last.
  other->set_active(false);
  other->transform().set_position({10, 8, 10});
  auto* other_trigger = other->add_component<engine::BoxCollider>();
  other_trigger->set_is_trigger(true);
  other_trigger->set_size({2.2f, 1.5f, 3});
  other->add_component<engine::BoxCollider>()->set_size({2, 1, 2.7f});
  other->add_component<engine::Rigidbody>()->set_mass(10);
  // All the parts join the simulation at this point together, already configured.
  other->set_active(true);
  steps(150);
  EXPECT_GT(other->transform().position().y, 0.0f);
  EXPECT_GT(tank->transform().position().y, 0.0f);
  // An upper bound as well, so that a tank left hanging near its start height of 8 fails too.
  EXPECT_LT(tank->transform().position().y, 6.0f);
}

}  // namespace
}  // namespace physics_test
