// Bodies drawn between physics steps: at any frame rate and on uneven frames a moving
// body is drawn one step behind the simulation, never still and never jumping; teleports
// do not glide; a pause holds it; poses placed from outside every frame are drawn as
// placed; physics hooks, ray casts and the simulation itself see the simulated pose.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/engine.h"
#include "physics_fixture.h"

using namespace engine;
using physics_test::PhysicsTest;

namespace {

// Runs what a test gives it in the hooks of its object.
class Hooks : public Behaviour {
 public:
  std::function<void()> frame, late_frame, physics;
  void on_frame() override {
    if (frame) frame();
  }
  void on_late_frame() override {
    if (late_frame) late_frame();
  }
  void on_physics_step() override {
    if (physics) physics();
  }
};

constexpr double kStep = Clock::kPhysicsStep;
constexpr float kSpeed = 10;  // metres a second along +x
constexpr float kSpin = 1;    // radians a second about +y

class DrawnPoses : public PhysicsTest {
 protected:
  DrawnPoses() {
    static bool registered = false;
    if (!registered) {
      ClassRegistry::instance().add<Hooks>("DrawnPoseHooks");
      registered = true;
    }
    physics().set_gravity(Vec3::zero());
    hooks_ = make("Hooks")->add_component<Hooks>();
  }

  Hooks& hooks() { return *hooks_; }
  void clear_hooks() { hooks_->frame = hooks_->late_frame = hooks_->physics = nullptr; }
  Clock& clock() { return eng().clock(); }

  // A box gliding along +x and turning about +y at a steady rate, untouched by anything.
  GameObject* glider(Vec3 start = {0, 5, 0}) {
    GameObject* o = box_body("Glider", start);
    Rigidbody& rb = body(o);
    rb.set_angular_drag(0);
    rb.set_velocity({kSpeed, 0, 0});
    rb.set_angular_velocity({0, kSpin, 0});
    return o;
  }

  // The game time of the end of the last step before now: a body made now takes its
  // first step one step after it.
  double last_step_end() { return clock().time() - clock().physics_step_fraction() * kStep; }

  // Runs frames of the given lengths in turn for `seconds` of game time.
  void run_frames(const std::vector<double>& lengths, double seconds) {
    const double end = clock().time() + seconds;
    for (std::size_t i = 0; clock().time() + 1e-9 < end; ++i) {
      clock().set_virtual_step(lengths[i % lengths.size()]);
      frames(1);
    }
  }

 private:
  Hooks* hooks_;
};

// Where a glider made when the last step ended at `origin` is drawn at game time `t`:
// one step behind the simulation, which it starts one step after `origin`.
struct Expected {
  Vec3 start;
  double origin;
  Vec3 position(double t) const { return start + Vec3(kSpeed, 0, 0) * float(std::max(0.0, t - origin - kStep)); }
  Quat rotation(double t) const {
    return Quat::angle_axis(float(std::max(0.0, t - origin - kStep) * kSpin) * 57.29578f, Vec3::up());
  }
};

TEST_F(DrawnPoses, AMovingBodyIsDrawnOneStepBehindAtAnyFrameRate) {
  const struct {
    const char* name;
    std::vector<double> frames;
  } rates[] = {
      {"30 fps", {1.0 / 30}},
      {"60 fps", {1.0 / 60}},
      {"75 fps", {1.0 / 75}},
      {"144 fps", {1.0 / 144}},
      {"uneven frames", {0.004, 0.031, 0.0167, 0.05, 0.0071, 0.022, 0.0139, 0.0005}},
  };
  for (const auto& rate : rates) {
    GameObject* o = glider();
    const Expected expected{o->transform().position(), last_step_end()};
    int frames_seen = 0, still = 0;
    Vec3 last_drawn = expected.start;
    hooks().late_frame = [&] {
      const double t = clock().time();
      const Vec3 drawn = o->transform().position();
      EXPECT_LT(Vec3::distance(drawn, expected.position(t)), 2e-3f) << rate.name << " at " << t;
      EXPECT_LT(Quat::angle(o->transform().rotation(), expected.rotation(t)), 0.05f) << rate.name << " at " << t;
      if (t > expected.origin + kStep && drawn.x == last_drawn.x) ++still;
      last_drawn = drawn;
      ++frames_seen;
    };
    run_frames(rate.frames, 1.0);
    EXPECT_GT(frames_seen, 20) << rate.name;
    EXPECT_EQ(still, 0) << rate.name << ": frames where the body stood still";
    // Between frames the transform holds the simulated pose again.
    EXPECT_EQ(o->transform().position(), body(o).position()) << rate.name;
    EXPECT_TRUE(o->transform().rotation() == body(o).rotation()) << rate.name;
    hooks().late_frame = nullptr;
    scene().destroy_immediate(*o);
  }
}

TEST_F(DrawnPoses, TheFirstFramesOfABodyStartWhereItWasPlaced) {
  clock().set_virtual_step(1.0 / 144);
  frames(3);  // the clock part way into a step
  GameObject* o = glider({3, 5, 0});
  std::vector<float> drawn;
  hooks().late_frame = [&] { drawn.push_back(o->transform().position().x); };
  frames(12);
  ASSERT_EQ(drawn.size(), 12u);
  EXPECT_EQ(drawn.front(), 3.0f) << "drawn where it was made until its first step";
  for (std::size_t i = 1; i < drawn.size(); ++i) {
    EXPECT_GE(drawn[i], drawn[i - 1]) << "frame " << i;
    EXPECT_LT(drawn[i] - 3.0f, kSpeed * float(i) / 144.0f + 1e-3f) << "never ahead of where it set out from " << i;
  }
}

// A teleport made in a frame hook, in a physics hook by the respawn pattern (kinematic,
// move, dynamic), or by both at once is drawn at its end at once and goes on from there:
// no frame shows the body on its way across.
TEST_F(DrawnPoses, TeleportsDoNotGlide) {
  clock().set_virtual_step(1.0 / 144);
  const Vec3 far_away(-200, 5, 40);
  const struct {
    const char* name;
    bool from_frame_hook;
  } cases[] = {{"moved in a frame hook", true}, {"respawned in a physics hook", false}};
  for (const auto& c : cases) {
    GameObject* o = glider();
    run_frames({1.0 / 144}, 0.5);
    bool pending = true, done = false;
    auto teleport = [&] {
      if (!pending) return;
      pending = false;
      Rigidbody& rb = body(o);
      rb.set_is_kinematic(true);
      o->transform().set_position(far_away);
      rb.set_is_kinematic(false);
      rb.set_velocity({kSpeed, 0, 0});
      done = true;
    };
    (c.from_frame_hook ? hooks().frame : hooks().physics) = teleport;
    std::vector<float> after;
    hooks().late_frame = [&] {
      if (done) after.push_back(Vec3::distance(o->transform().position(), far_away));
    };
    run_frames({1.0 / 144}, 0.3);
    ASSERT_GT(after.size(), 30u) << c.name;
    EXPECT_LT(after.front(), kSpeed * float(kStep) + 1e-3f) << c.name << ": the first frame after it";
    for (std::size_t i = 1; i < after.size(); ++i) {
      EXPECT_LT(after[i], kSpeed * float(kStep + i / 144.0) + 1e-3f) << c.name << ", frame " << i;
      EXPECT_GE(after[i], after[i - 1]) << c.name << ", frame " << i;
    }
    EXPECT_GT(after.back(), 2.0f) << c.name << ": it went on from there";
    clear_hooks();
    scene().destroy_immediate(*o);
  }
}

// Time scale 0 holds the drawn pose still, frame after frame; slow motion and the return
// to full speed keep the body one step of game time behind, so nothing jumps.
TEST_F(DrawnPoses, APauseHoldsTheDrawnPoseAndSlowMotionStaysSmooth) {
  clock().set_virtual_step(1.0 / 144);
  GameObject* o = glider();
  const Expected expected{o->transform().position(), last_step_end()};
  run_frames({1.0 / 144}, 0.31);
  std::vector<Vec3> drawn;
  hooks().late_frame = [&] {
    drawn.push_back(o->transform().position());
    EXPECT_LT(Vec3::distance(drawn.back(), expected.position(clock().time())), 2e-3f) << "at " << clock().time();
  };
  clock().set_time_scale(0);
  const Vec3 simulated = body(o).position();
  frames(40);
  ASSERT_EQ(drawn.size(), 40u);
  for (const Vec3& p : drawn) EXPECT_EQ(p.x, drawn.front().x) << "paused";
  EXPECT_LT(drawn.front().x, simulated.x) << "drawn a part of a step behind";
  EXPECT_EQ(body(o).position(), simulated) << "no step while paused";
  clock().set_time_scale(0.25);
  frames(40);
  clock().set_time_scale(1);
  frames(40);
  for (std::size_t i = 40; i < drawn.size(); ++i) EXPECT_GT(drawn[i].x, drawn[i - 1].x) << "frame " << i;
}

// What the network does with another player's tank: a kinematic body placed by code
// every frame is drawn exactly where it was placed, and so is a dynamic one.
TEST_F(DrawnPoses, APosePlacedFromOutsideEveryFrameIsDrawnAsPlaced) {
  clock().set_virtual_step(1.0 / 144);
  for (bool kinematic : {true, false}) {
    GameObject* o = box_body("Remote", {0, 5, 0});
    body(o).set_is_kinematic(kinematic);
    int frame = 0;
    Vec3 placed;
    Quat turned;
    hooks().frame = [&] {
      ++frame;
      placed = Vec3(0.37f * float(frame), 5, 0.05f * float(frame * frame % 7));
      turned = Quat::euler(0, 3.0f * float(frame), 0);
      o->transform().set_pose(placed, turned);
    };
    hooks().late_frame = [&] {
      EXPECT_EQ(o->transform().position(), placed) << "frame " << frame << (kinematic ? ", kinematic" : ", dynamic");
      EXPECT_TRUE(o->transform().rotation() == turned) << "frame " << frame;
    };
    frames(60);
    EXPECT_EQ(o->transform().position(), placed) << "between frames too";
    clear_hooks();
    scene().destroy_immediate(*o);
  }
}

// Frame hooks see the drawn pose on the transform and the simulated one on the body;
// physics hooks see the simulated one on both; ray casts meet the simulated body.
TEST_F(DrawnPoses, PhysicsHooksAndRaysSeeTheSimulatedPose) {
  clock().set_virtual_step(1.0 / 144);
  GameObject* o = glider();
  body(o).set_angular_velocity(Vec3::zero());
  body(o).set_velocity({50, 0, 0});  // a metre a step
  int behind = 0, physics_steps = 0;
  hooks().frame = [&] {
    const Vec3 simulated = body(o).position();
    if (o->transform().position().x < simulated.x - 0.05f) ++behind;
    const auto hit = physics().raycast({-100, 5, 0}, {1, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.x, simulated.x - 0.5f, 1e-3f) << "the ray meets the simulated box";
  };
  hooks().physics = [&] {
    ++physics_steps;
    EXPECT_EQ(o->transform().position(), body(o).position()) << "a physics hook sees the simulation";
  };
  frames(144);
  EXPECT_GT(behind, 100) << "most frames fall between steps";
  EXPECT_GE(physics_steps, 49);
}

// Drawing must not change what the simulation does: a scene of bodies driven by forces,
// turned in physics hooks, carried by a parent that frame code moves, asked about by rays
// in frame hooks and resting on the ground ends the same with interpolation on and off.
TEST_F(DrawnPoses, DrawingBetweenStepsLeavesTheSimulationAsItWas) {
  struct Outcome {
    std::vector<Vec3> positions;
    std::vector<Quat> rotations;
  };
  auto simulate = [](bool interpolation) {
    engine::Engine eng(testing_support::EngineTest::default_options({}));
    auto* physics = eng.add_system(std::make_unique<PhysicsSystem>());
    physics->set_interpolation(interpolation);
    Scene& scene = eng.scene();
    GameObject* ground = scene.create_object("Ground");
    ground->transform().set_position({0, -0.5f, 0});
    ground->add_component<BoxCollider>()->set_size({200, 1, 200});
    auto box = [&](const std::string& name, Vec3 at, GameObject* parent = nullptr) {
      GameObject* o = scene.create_object(name, parent);
      o->transform().set_position(at);
      o->add_component<BoxCollider>()->set_size({2, 1, 3});
      o->add_component<Rigidbody>()->set_mass(10);
      return o;
    };
    GameObject* tank = box("Tank", {0, 0.6f, 0});
    GameObject* crate = box("Crate", {5, 3, 5});
    crate->transform().set_rotation(Quat::euler(20, 10, 30));
    GameObject* carrier = scene.create_object("Carrier");
    // Spinning in the air, held by its constraints where its carrier puts it.
    GameObject* carried = box("Carried", {-10, 20, 0}, carrier);
    Rigidbody& spinner = *carried->get_component<Rigidbody>();
    spinner.set_use_gravity(false);
    spinner.set_angular_drag(0);
    spinner.set_constraints(kFreezePositionX | kFreezePositionZ);
    spinner.set_angular_velocity({0.3f, 2, 0.7f});
    auto* hooks = scene.create_object("Driver")->add_component<Hooks>();
    int frame = 0;
    int step = 0;
    hooks->physics = [&] {
      tank->get_component<Rigidbody>()->add_relative_force({0, 0, 400});
      tank->transform().rotate(Vec3(0, 1.5f, 0));
      // Built again from its transform now and then, as a body put upright is.
      if (++step % 7 == 0) {
        spinner.set_is_kinematic(true);
        spinner.set_is_kinematic(false);
        spinner.set_angular_velocity({0.3f, 2, 0.7f});
      }
    };
    hooks->frame = [&] {
      ++frame;
      physics->raycast({0, 10, 0}, {0, -1, 0});
      if (frame % 3 == 0) carrier->transform().set_position({0.03f * float(frame), 0, 0});
    };
    const double lengths[] = {1.0 / 144, 1.0 / 60, 0.004, 0.031};
    for (int i = 0; i < 400; ++i) {
      eng.clock().set_virtual_step(lengths[i % 4]);
      eng.run_frame();
    }
    Outcome out;
    for (GameObject* o : {tank, crate, carried}) {
      out.positions.push_back(o->get_component<Rigidbody>()->position());
      out.rotations.push_back(o->get_component<Rigidbody>()->rotation());
    }
    return out;
  };
  const Outcome on = simulate(true), off = simulate(false);
  for (std::size_t i = 0; i < on.positions.size(); ++i) {
    EXPECT_EQ(on.positions[i].x, off.positions[i].x) << "body " << i;
    EXPECT_EQ(on.positions[i].y, off.positions[i].y) << "body " << i;
    EXPECT_EQ(on.positions[i].z, off.positions[i].z) << "body " << i;
    EXPECT_EQ(on.rotations[i].w, off.rotations[i].w) << "body " << i;
    EXPECT_EQ(on.rotations[i].y, off.rotations[i].y) << "body " << i;
  }
  EXPECT_GT(on.positions[0].length(), 3.0f) << "the tank drove";
}

}  // namespace
