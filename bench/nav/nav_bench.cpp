// Navigation costs: building the mesh of a 200 m x 200 m terrain, loading it from the
// cache, and a frame of 25 agents' crowd, also done directly on Detour with the same
// mesh and agents to measure what the engine adds. Both step the crowd at the same fixed
// rate (the engine's default, 30 times a second) on frames of 1/60 s, so that they do the
// same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/nav/internal/nav_world.h"
#include "engine/nav/nav.h"
#include "engine/nav/nav_settings.h"
#include "engine/physics/physics.h"
#include "support/report.h"

// Measures navigation on a generated level of wavy ground strewn with boxes. Each benchmark makes
// its own engine and level, then builds or loads the mesh through the navigation system. The cache
// folder is shared by the whole process, so a mesh left by one benchmark can be loaded by the
// next, and those that care clear it first. The two crowd benchmarks take their starts and targets
// from the same table of points and run 120 frames before timing begins.
IRONCOG_BENCH_ABOUT("Navigation",
                    "The navigation mesh of a 200 m terrain built on 1 to 8 threads and loaded from its cache, and a frame of 25 agents against raw Detour doing the same work. Goals: a build within 1 s, a load within 20 ms, a frame within 0.2 ms, at most 1.3 times raw Detour.");


namespace {

// Samples along one side, so 256 cells across 200 m, about 0.78 m each.
constexpr int kGrid = 257;
constexpr float kSize = 200, kHeight = 12;
constexpr int kAgents = 25;
constexpr double kFrame = 1.0 / 60.0;

std::filesystem::path bench_cache() {
  // Static, so the random suffix is drawn once and every call in this process names the same
  // folder.
  static const auto folder =
      std::filesystem::temp_directory_path() / ("ironcog-bench-nav-" + std::to_string(std::random_device{}()));
  return folder;
}

// The benchmark's cache folder goes when the program ends.
struct RemoveCacheAtExit {
  RemoveCacheAtExit() { bench_cache(); }  // the folder's name must outlive this
  ~RemoveCacheAtExit() {
    std::error_code ec;
    std::filesystem::remove_all(bench_cache(), ec);
  }
} remove_cache_at_exit;

struct Level {
  std::unique_ptr<engine::Engine> eng;
  // Owned by `eng`, so it is valid only as long as the engine is.
  engine::NavSystem* nav = nullptr;

  explicit Level(float agent_radius) {
    engine::log_set_stderr(false);
    engine::register_physics_classes();
    engine::register_nav_classes();
    engine::EngineOptions o;
    o.clock_mode = engine::Clock::Mode::Virtual;
    eng = std::make_unique<engine::Engine>(o);
    nav = eng->add_system(std::make_unique<engine::NavSystem>());
    nav->set_cache_folder(bench_cache());
    engine::Scene& scene = eng->scene();
    scene.create_object("_Nav")->add_component<engine::NavSettings>()->set_agent_radius(agent_radius);
    auto* terrain = scene.create_object("Terrain")->add_component<engine::HeightFieldCollider>();
    // Row by row, with j as the row. The waves add at most 0.35 either way to 0.5, so the samples
    // stay between 0.15 and 0.85.
    std::vector<float> h(size_t(kGrid) * kGrid);
    for (int j = 0; j < kGrid; ++j)
      for (int i = 0; i < kGrid; ++i)
        h[size_t(j * kGrid + i)] = 0.5f + 0.3f * std::sin(float(i) * 0.05f) * std::cos(float(j) * 0.04f) +
                                   0.05f * std::sin(float(i + 3 * j) * 0.3f);
    terrain->set_resolution(kGrid);
    terrain->set_size({kSize, kHeight, kSize});
    terrain->set_heights(h);
    // Rocks and walls to steer around.
    std::mt19937 random(7);
    // The generator's seed is fixed and braces evaluate left to right, so the draws keep one
    // order: x, z, yaw, then the two sides. Adding or moving a draw changes every rock after it,
    // and with them the mesh being measured.
    std::uniform_real_distribution<float> where(20, 180), side(1, 6);
    for (int i = 0; i < 40; ++i) {
      engine::GameObject* rock = scene.create_object("Rock " + std::to_string(i));
      rock->transform().set_position({where(random), 6, where(random)});
      rock->transform().set_rotation(engine::Quat::euler(0, where(random), 0));
      rock->add_component<engine::BoxCollider>()->set_size({side(random), 14, side(random)});
    }
  }

  void forget_cache() {
    std::error_code ec;
    std::filesystem::remove_all(bench_cache(), ec);
  }
};

void BM_NavMeshBuild(benchmark::State& state) {
  // The first argument is in decimetres, as benchmark arguments are integers: 5 gives a radius of
  // 0.5 m.
  Level level(float(state.range(0)) / 10.0f);
  level.nav->set_build_threads(int(state.range(1)));
  engine::NavSystem::BuildReport report;
  for (auto _ : state) {
    // Without clearing, later iterations could load the mesh the first one stored. The deletion
    // itself is kept out of the time.
    state.PauseTiming();
    level.forget_cache();
    state.ResumeTiming();
    report = level.nav->build();
  }
  state.counters["polygons"] = report.polygons;
  state.counters["tiles"] = report.tiles;
}
// Agent radius 0.5 m (voxels of 0.25 m) and 1.0 m (0.5 m); on 1, 2 and 8 threads.
BENCHMARK(BM_NavMeshBuild)
    ->ArgNames({"radius_dm", "threads"})
    ->ArgsProduct({{5, 10}, {1, 2, 8}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_NavMeshLoadFromCache(benchmark::State& state) {
  Level level(float(state.range(0)) / 10.0f);
  // Starts from an empty folder, so that the untimed build below stores the mesh that the loop
  // loads.
  level.forget_cache();
  level.nav->build();
  bool cached = true;
  // One build that misses the cache turns `cached` false for good, and the run is then reported as
  // an error.
  for (auto _ : state) cached &= level.nav->build().from_cache;
  if (!cached) state.SkipWithError("the mesh was built, not loaded");
}
BENCHMARK(BM_NavMeshLoadFromCache)->Arg(5)->Arg(10)->Unit(benchmark::kMillisecond);

// Where agent i heads for its k-th trip: across the middle of the map and back, to
// points on the ground (as the game sends tanks to other tanks' positions).
engine::Vec3 goal(int i, int k) {
  // Made on the first call, on a level of its own that is gone afterwards; only the positions are
  // kept. Both crowd benchmarks first call this during setup, so the mesh build stays out of their
  // timed loops.
  static std::vector<engine::Vec3> points = [] {
    Level level(0.5f);
    level.nav->build();
    std::vector<engine::Vec3> out;
    for (int n = 0; n < 2 * kAgents; ++n) {
      // Two entries for each agent, on a 5 by 5 grid spaced 20 m. The even entry is mirrored
      // through the middle of the map: agent 0 has (140, 140) at n = 0 and (60, 60) at n = 1.
      const int a = n / 2;
      float x = 60 + float(a % 5) * 20, z = 60 + float(a / 5) * 20;
      if (n % 2 == 0) x = 200 - x, z = 200 - z;
      // If no mesh lies within reach, the point itself is used at a height of 6.
      out.push_back(level.nav->sample_position({x, 12, z}, 20).value_or(engine::Vec3(x, 6, z)));
    }
    return out;
  }();
  // Even trips go to the mirrored end: goal(3, 0) is points[6] and goal(3, 1) is points[7].
  return points[size_t(2 * i + (k % 2 == 0 ? 0 : 1))];
}

struct Crowd {
  Level level{0.5f};
  std::vector<engine::NavMeshAgent*> agents;
  std::vector<int> trips = std::vector<int>(kAgents, 0);

  Crowd() {
    level.nav->build();
    for (int i = 0; i < kAgents; ++i) {
      engine::GameObject* o = level.eng->scene().create_object("Bot " + std::to_string(i));
      // Starts at the odd end and heads for the even one, matching a trip count of 0; the first
      // increment then sends the agent back.
      o->transform().set_position(goal(i, 1));
      auto* a = o->add_component<engine::NavMeshAgent>();
      a->set_speed(12);
      a->set_acceleration(10);
      a->set_stopping_distance(3);
      a->set_destination(goal(i, 0));
      agents.push_back(a);
    }
    // Two seconds of frames; reaching 12 m/s at 10 m/s² takes 1.2 s, so the agents are under way
    // when timing starts.
    for (int i = 0; i < 120; ++i) step();
  }

  void step() {
    // The 4 m limit is wider than the stopping distance of 3 m, so agents are sent off again
    // before they come to rest.
    for (int i = 0; i < kAgents; ++i)
      if (agents[size_t(i)]->remaining_distance() < 4) agents[size_t(i)]->set_destination(goal(i, ++trips[size_t(i)]));
    // Advances only the navigation system, not a whole engine frame, so that the time compares
    // with raw Detour.
    level.nav->animate(kFrame);
  }
};

void BM_CrowdUpdate_Engine(benchmark::State& state) {
  Crowd crowd;
  for (auto _ : state) crowd.step();
}
BENCHMARK(BM_CrowdUpdate_Engine)->Unit(benchmark::kMicrosecond);

// The same agents on the same mesh, driven on Detour's crowd directly.
void BM_CrowdUpdate_RawDetour(benchmark::State& state) {
  Level level(0.5f);
  level.nav->build();
  // The mesh belongs to the level, which must therefore outlive the crowd.
  engine::nav_internal::NavMesh& mesh = *level.nav->world().mesh();
  dtCrowd* crowd = dtAllocCrowd();
  crowd->init(64, 0.5f, &mesh.mesh());
  // Copies preset 0, changes it and stores it in slot 2, which the agents select through
  // `obstacleAvoidanceType`.
  dtObstacleAvoidanceParams good = *crowd->getObstacleAvoidanceParams(0);
  good.velBias = 0.5f;
  good.adaptiveDivs = 7;
  good.adaptiveRings = 2;
  good.adaptiveDepth = 2;
  crowd->setObstacleAvoidanceParams(2, &good);
  // Zeroed first, so fields not set below, such as the query filter type, are 0.
  dtCrowdAgentParams p{};
  p.radius = 0.5f;
  p.height = 2;
  p.maxAcceleration = 10;
  p.maxSpeed = 12;
  p.collisionQueryRange = 4;
  p.pathOptimizationRange = 10;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO | DT_CROWD_SEPARATION |
                  DT_CROWD_OBSTACLE_AVOIDANCE;
  p.obstacleAvoidanceType = 2;
  // Half sizes: the search box is 4 m wide and 8 m high.
  const float extents[3] = {2, 4, 2};
  // Passes `&at.x` as an array of three floats, so x, y and z must lie next to each other in Vec3.
  auto target = [&](engine::Vec3 at, dtPolyRef& ref, float* point) {
    mesh.query().findNearestPoly(&at.x, extents, &mesh.filter(), &ref, point);
  };
  std::vector<int> ids, trips(kAgents, 0);
  for (int i = 0; i < kAgents; ++i) {
    dtPolyRef ref;
    float at[3], to[3];
    target(goal(i, 1), ref, at);
    ids.push_back(crowd->addAgent(at, &p));
    target(goal(i, 0), ref, to);
    crowd->requestMoveTarget(ids.back(), ref, to);
  }
  std::vector<float> poses(kAgents * 3);
  const double kCrowdStep = 1.0 / engine::NavSettings::kDefaultCrowdRate;
  double since_step = 0;
  auto step = [&] {
    for (int i = 0; i < kAgents; ++i) {
      const dtCrowdAgent* ag = crowd->getAgent(ids[size_t(i)]);
      // The last corner is the target only when it carries the end flag; until then the agent is
      // still too far along its path to judge. The count is tested first because it indexes the
      // corner arrays.
      if (ag->ncorners > 0 && (ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END) &&
          dtVdist(ag->npos, &ag->cornerVerts[(ag->ncorners - 1) * 3]) < 4) {
        dtPolyRef ref;
        float to[3];
        target(goal(i, ++trips[size_t(i)]), ref, to);
        crowd->requestMoveTarget(ids[size_t(i)], ref, to);
      }
    }
    // The crowd moves at its own fixed rate, as the engine steps it.
    since_step += kFrame;
    // Time left over carries to the next frame. At 30 steps a second and 60 frames, the crowd
    // updates on every second frame, so the reported time averages frames with and without an
    // update.
    while (since_step >= kCrowdStep) {
      crowd->update(float(kCrowdStep), nullptr);
      since_step -= kCrowdStep;
    }
    for (int i = 0; i < kAgents; ++i) dtVcopy(&poses[size_t(i) * 3], crowd->getAgent(ids[size_t(i)])->npos);
  };
  for (int i = 0; i < 120; ++i) step();
  for (auto _ : state) {
    step();
    benchmark::DoNotOptimize(poses.data());
  }
  // Freed by hand, while the level that holds its mesh still exists.
  dtFreeCrowd(crowd);
}
BENCHMARK(BM_CrowdUpdate_RawDetour)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
