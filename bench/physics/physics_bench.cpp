// The cost of one physics step in a busy match: 30 tanks driving on a 257 x 257 height
// field, 60 shells in flight, every tank and shell with its trigger volume. The same
// scene is also built directly on Bullet, to measure what the engine adds (pose sync
// both ways, queued forces, trigger events).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/physics/internal/terrain_contact.h"
#include "engine/physics/physics.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include "support/report.h"

// Times one fixed 0.02 s step of the same scene in two builds, then ray casts from the tanks. Both
// scenes take their heights, tank places and shell launches from the shared helpers below, so they
// get the same input at each step number. Each constructor builds its scene and runs 150 warm-up
// steps, and the benchmark loops time only what comes after. A scene's `step` counter decides
// which shell is fired, so it has to advance once per step.
IRONCOG_BENCH_ABOUT("Physics",
                    "One physics step of a busy match (30 tanks, 60 shells, a 257 × 257 height field), through the engine and through raw Bullet. Goals: a step within 0.5 ms, at most 1.3 times raw Bullet.");

#pragma GCC diagnostic pop

namespace {

// 257 samples per side leave 256 gaps, so a cell is 200 / 256 = 0.78 m wide.
constexpr int kGrid = 257;
constexpr float kTerrainSize = 200, kTerrainHeight = 12;
// Shell i is fired when (step + 7i) % 60 is 0. 7 and 60 share no factor, so the 60 shells fall on
// 60 different steps and exactly one is launched per step; other counts can make the load uneven.
// A flight lasts 60 × 0.02 = 1.2 s.
constexpr int kTanks = 30, kShells = 60, kShellFlight = 60;  // steps before a shell is fired again
constexpr float kStep = 0.02f;

// Heights are fractions of kTerrainHeight, stored row by row along x. The waves stay within 0.5 ±
// 0.35, so the ground lies between 1.8 and 10.2 m.
std::vector<float> terrain_heights() {
  std::vector<float> h(size_t(kGrid) * kGrid);
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i)
      h[size_t(j * kGrid + i)] = 0.5f + 0.3f * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.04f) +
                                 0.05f * std::sin(float(i + 3 * j) * 0.3f);
  return h;
}

// Takes the sample at or before the point, without interpolating: x = 40 gives 40 / 200 × 256 =
// 51.2, so column 51. The clamp puts points beyond the field on its edge instead of reading
// outside the vector.
float height_at(const std::vector<float>& h, float x, float z) {
  const int i = std::clamp(int(x / kTerrainSize * (kGrid - 1)), 0, kGrid - 1);
  const int j = std::clamp(int(z / kTerrainSize * (kGrid - 1)), 0, kGrid - 1);
  return h[size_t(j * kGrid + i)] * kTerrainHeight;
}

// Six columns and five rows, 24 m apart: tank 7 stands at x = 64, z = 64. The integer division i /
// 6 picks the row. Starting 1.5 m above the sample leaves 1 m under the box, whose half height is
// 0.5 m.
engine::Vec3 tank_start(const std::vector<float>& h, int i) {
  const float x = 40 + float(i % 6) * 24, z = 40 + float(i / 6) * 24;
  return {x, height_at(h, x, z) + 1.5f, z};
}

// Where shell i leaves from and how fast, when fired at step `n`.
void shell_launch(const std::vector<float>& h, int i, int n, engine::Vec3& at, engine::Vec3& velocity) {
  // Uses the tank's starting place, not where it has driven to, so both scenes launch identical
  // shells even if their tanks drift apart. Shells i and i + 30 share a tank and are fired 30
  // steps apart.
  const engine::Vec3 from = tank_start(h, i % kTanks);
  at = from + engine::Vec3(0, 2.5f, 0);
  // The angle is in radians and grows with the step, so a shell's next launch, 60 steps later,
  // points 6 radians further round. The speed stays at sqrt(25² + 6²) = 25.7 m/s.
  const float angle = float(i * 37 + n) * 0.1f;
  velocity = {std::cos(angle) * 25, 6, std::sin(angle) * 25};
}

// Each tank drives in a wide circle: thrust along its own forward, and a turn.
constexpr float kThrust = 180, kTurn = 40;

// ---- the scene on the engine ----------------------------------------------------------

struct EngineScene {
  std::unique_ptr<engine::Engine> eng;
  engine::PhysicsSystem* physics = nullptr;
  // Borrowed pointers to components that belong to the engine's scene; they are valid only as long
  // as `eng` lives.
  std::vector<engine::Rigidbody*> tanks, shells;
  std::vector<float> heights = terrain_heights();
  int step = 0;

  EngineScene() {
    engine::log_set_stderr(false);
    engine::register_physics_classes();
    engine::EngineOptions o;
    o.clock_mode = engine::Clock::Mode::Virtual;
    eng = std::make_unique<engine::Engine>(o);
    physics = eng->add_system(std::make_unique<engine::PhysicsSystem>());
    engine::Scene& scene = eng->scene();
    auto* terrain = scene.create_object("Terrain")->add_component<engine::HeightFieldCollider>();
    terrain->set_resolution(kGrid);
    terrain->set_size({kTerrainSize, kTerrainHeight, kTerrainSize});
    terrain->set_heights(heights);
    for (int i = 0; i < kTanks; ++i) {
      engine::GameObject* t = scene.create_object("Tank " + std::to_string(i));
      t->transform().set_position(tank_start(heights, i));
      t->add_component<engine::BoxCollider>()->set_size({2, 1, 3});
      auto* volume = t->add_component<engine::BoxCollider>();
      volume->set_size({2.4f, 1.6f, 3.4f});
      volume->set_is_trigger(true);
      auto* rb = t->add_component<engine::Rigidbody>();
      rb->set_mass(10);
      rb->set_drag(2);
      rb->set_angular_drag(2);
      // Set once as a component, while the Bullet scene adds the same -40 to the force it applies
      // in each step.
      t->add_component<engine::ConstantForce>()->set_relative_force({0, -40, 0});
      tanks.push_back(rb);
    }
    for (int i = 0; i < kShells; ++i) {
      engine::GameObject* s = scene.create_object("Bullet " + std::to_string(i));
      s->set_tag("bullet");
      s->add_component<engine::SphereCollider>()->set_radius(0.15f);
      auto* volume = s->add_component<engine::SphereCollider>();
      volume->set_radius(0.3f);
      volume->set_is_trigger(true);
      auto* rb = s->add_component<engine::Rigidbody>();
      rb->set_mass(0.2f);
      rb->set_collision_detection(engine::CollisionDetection::Continuous);
      shells.push_back(rb);
    }
    // 150 steps are 3 s, or two and a half shell cycles, so each shell has been fired at least
    // twice before timing starts.
    for (int i = 0; i < 150; ++i) run_step();  // tanks land and get going
  }

  // Forces and launches come before the step so that they count in it. The physics system is
  // stepped directly, without running an engine frame, which keeps other systems out of the
  // timing.
  void run_step() {
    for (engine::Rigidbody* rb : tanks) {
      rb->add_relative_force({0, 0, kThrust});
      rb->add_torque({0, kTurn, 0});
    }
    for (int i = 0; i < kShells; ++i) {
      if ((step + i * 7) % kShellFlight != 0) continue;
      engine::Vec3 at, velocity;
      shell_launch(heights, i, step, at, velocity);
      shells[size_t(i)]->transform().set_position(at);
      shells[size_t(i)]->set_velocity(velocity);
    }
    physics->physics_step(kStep);
    ++step;
  }
};

// ---- the same scene directly on Bullet ------------------------------------------------

// A body's own trigger volume does not touch the body (user index: the owner's number).
struct SkipOwnVolume final : btOverlapFilterCallback {
  // Setting a callback replaces Bullet's own group and mask test, so that test is repeated here.
  // Only indices above 0 are compared: objects without an owner keep Bullet's default of -1 and
  // would otherwise match each other. Tanks use 1 to 30 and shells 1000 to 1059, so no two owners
  // share a number.
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    const auto* oa = static_cast<const btCollisionObject*>(a->m_clientObject);
    const auto* ob = static_cast<const btCollisionObject*>(b->m_clientObject);
    if (oa->getUserIndex() > 0 && oa->getUserIndex() == ob->getUserIndex()) return false;
    return (a->m_collisionFilterGroup & b->m_collisionFilterMask) && (b->m_collisionFilterGroup & a->m_collisionFilterMask);
  }
};

// With `terrain_contacts`, boxes meet the height field through the engine's own contact
// test instead of Bullet's; the difference to the engine is then what the engine adds.
struct RawScene {
  // Members are destroyed in reverse order, so what the world points to (filter, configuration,
  // dispatcher, broadphase, solver) must be declared before it.
  SkipOwnVolume skip_own_volume;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<float> heights = terrain_heights();
  std::vector<float> metres;
  std::unique_ptr<engine::physics_internal::TerrainShape> terrain_shape;
  std::unique_ptr<engine::physics_internal::TerrainContacts> contacts;
  btCollisionObject terrain;
  // Bullet takes half extents: (1, 0.5, 1.5) is the engine scene's 2 × 1 × 3 box.
  btBoxShape tank_shape{btVector3(1, 0.5f, 1.5f)}, tank_volume_shape{btVector3(1.2f, 0.8f, 1.7f)};
  btSphereShape shell_shape{0.15f}, shell_volume_shape{0.3f};
  std::vector<std::unique_ptr<btRigidBody>> tanks, shells;
  std::vector<std::unique_ptr<btCollisionObject>> volumes;  // tanks' then shells'
  std::vector<btTransform> poses;                           // what a game would read back
  int step = 0;

  // There is no motion state, so the pose lives in the body's world transform alone. The caller
  // takes ownership of the returned pointer.
  static btRigidBody* body(float mass, btCollisionShape& shape, btVector3 at) {
    btVector3 inertia;
    shape.calculateLocalInertia(mass, inertia);
    auto* b = new btRigidBody(btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, &shape, inertia));
    b->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
    return b;
  }

  void add_volume(btCollisionShape& shape, int owner) {
    auto v = std::make_unique<btCollisionObject>();
    // The owner has to be set before the object enters the world, because the filter is asked when
    // a pair is first found, and that can happen during the add.
    v->setUserIndex(owner);
    v->setCollisionShape(&shape);
    v->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    v->forceActivationState(DISABLE_DEACTIVATION);
    world.addCollisionObject(v.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    volumes.push_back(std::move(v));
  }

  explicit RawScene(bool terrain_contacts) {
    if (terrain_contacts) contacts = std::make_unique<engine::physics_internal::TerrainContacts>(dispatcher);
    world.getPairCache()->setOverlapFilterCallback(&skip_own_volume);
    // Bullet now refreshes the bounding boxes of active objects only. The volumes are therefore
    // kept from deactivating, or they would be left behind by their bodies, while the terrain is
    // put to sleep and costs no update.
    world.setForceUpdateAllAabbs(false);
    world.getSolverInfo().m_numIterations = 6;
    metres.resize(heights.size());
    for (size_t i = 0; i < heights.size(); ++i) metres[i] = heights[i] * kTerrainHeight;
    const auto [lo, hi] = std::minmax_element(metres.begin(), metres.end());
    terrain_shape = std::make_unique<engine::physics_internal::TerrainShape>(kGrid, kGrid, metres.data(), *lo, *hi, 1, false);
    terrain_shape->setLocalScaling(btVector3(kTerrainSize / (kGrid - 1), 1, kTerrainSize / (kGrid - 1)));
    terrain_shape->buildAccelerator();
    terrain.setCollisionShape(terrain_shape.get());
    // Bullet centres a height field on its own origin, in height too, at the middle of the lowest
    // and highest values. This shift puts sample (0, 0) at x = 0, z = 0 and the heights at their
    // true level, as height_at expects.
    terrain.setWorldTransform(btTransform(btQuaternion::getIdentity(),
                                          btVector3(kTerrainSize / 2, (*lo + *hi) / 2, kTerrainSize / 2)));
    terrain.forceActivationState(ISLAND_SLEEPING);
    world.addCollisionObject(&terrain, btBroadphaseProxy::StaticFilter,
                             btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    for (int i = 0; i < kTanks; ++i) {
      const engine::Vec3 p = tank_start(heights, i);
      tanks.emplace_back(body(10, tank_shape, btVector3(p.x, p.y, p.z)));
      tanks.back()->setUserIndex(1 + i);
      // Bullet multiplies velocity by (1 - damping)^dt: 0.1407^0.02 = 0.9615, which is 1 / (1 + 2
      // × 0.02). Another kStep needs another value.
      tanks.back()->setDamping(0.8593f, 0.8593f);  // drag 2 at the 0.02 s step
      tanks.back()->setFlags(0);
      world.addRigidBody(tanks.back().get());
      add_volume(tank_volume_shape, 1 + i);
    }
    for (int i = 0; i < kShells; ++i) {
      shells.emplace_back(body(0.2f, shell_shape, btVector3(0, -100, 0)));
      shells.back()->setUserIndex(1000 + i);
      shells.back()->setFlags(0);
      // A fresh shell moves 25.7 × 0.02 = 0.51 m in a step, well over this threshold, so Bullet
      // sweeps it instead of letting it jump through thin things. The swept sphere is kept inside
      // the 0.15 m shell.
      shells.back()->setCcdMotionThreshold(0.075f);
      shells.back()->setCcdSweptSphereRadius(0.12f);
      world.addRigidBody(shells.back().get());
      add_volume(shell_volume_shape, 1000 + i);
    }
    poses.resize(tanks.size() + shells.size());
    for (int i = 0; i < 150; ++i) run_step();
  }

  // The bodies, volumes and terrain are declared after the world and so are freed before it;
  // taking them out here keeps the world's destructor from walking over dead objects.
  ~RawScene() {
    for (auto& v : volumes) world.removeCollisionObject(v.get());
    for (auto& b : tanks) world.removeRigidBody(b.get());
    for (auto& b : shells) world.removeRigidBody(b.get());
    world.removeCollisionObject(&terrain);
  }

  void run_step() {
    for (auto& t : tanks) {
      // Bullet clears forces after the step, so they are applied anew each time. The basis turns
      // the push into world space; applying a force does not wake a sleeping body, hence activate.
      t->applyCentralForce(t->getWorldTransform().getBasis() * btVector3(0, -40, kThrust));
      t->applyTorque(btVector3(0, kTurn, 0));
      t->activate(true);
    }
    for (int i = 0; i < kShells; ++i) {
      if ((step + i * 7) % kShellFlight != 0) continue;
      engine::Vec3 at, velocity;
      shell_launch(heights, i, step, at, velocity);
      btRigidBody& s = *shells[size_t(i)];
      s.setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z)));
      s.setLinearVelocity(btVector3(velocity.x, velocity.y, velocity.z));
      s.activate(true);
    }
    // The volumes ride on their bodies.
    for (size_t i = 0; i < tanks.size(); ++i) volumes[i]->setWorldTransform(tanks[i]->getWorldTransform());
    // Shell volumes follow the 30 tank volumes, so shell 0 has volume 30. This copy must come
    // after the launches, or a fired shell's volume would spend the step at its old place.
    for (size_t i = 0; i < shells.size(); ++i)
      volumes[tanks.size() + i]->setWorldTransform(shells[i]->getWorldTransform());
    // With 0 substeps Bullet takes exactly one step of the given length, with no time carried over
    // or interpolated.
    world.stepSimulation(kStep, 0, kStep);
    for (size_t i = 0; i < tanks.size(); ++i) poses[i] = tanks[i]->getWorldTransform();
    for (size_t i = 0; i < shells.size(); ++i) poses[tanks.size() + i] = shells[i]->getWorldTransform();
    ++step;
  }
};

void BM_PhysicsStep_Engine(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.run_step();
  state.counters["overlaps"] = scene.physics->stats().overlaps;
}
BENCHMARK(BM_PhysicsStep_Engine)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStep_RawBullet(benchmark::State& state) {
  RawScene scene(state.range(0) != 0);
  for (auto _ : state) {
    scene.run_step();
    benchmark::DoNotOptimize(scene.poses.data());
  }
}
// 0: Bullet's own box-terrain contacts; 1: with the engine's terrain contact test.
BENCHMARK(BM_PhysicsStep_RawBullet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a bot's firing check costs: a 200 m ray from each tank, forward.
void BM_Raycast200(benchmark::State& state) {
  // No step runs inside the loop, so the tanks stand still and each iteration casts the same 30
  // rays. They start 1 m above the tank's position, higher than the 0.8 m half height of its
  // trigger volume.
  EngineScene scene;
  size_t hits = 0;
  for (auto _ : state)
    for (engine::Rigidbody* t : scene.tanks)
      hits += scene.physics->raycast(t->position() + engine::Vec3(0, 1, 0), t->transform().forward(), 200).has_value();
  benchmark::DoNotOptimize(hits);
  // Counts rays, not iterations, so the report's items per second are rays per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * kTanks);
}
BENCHMARK(BM_Raycast200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
