// The navigation mesh: built from static geometry only, cached by what it was built
// from, configured from scene files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/core/scene_manager.h"
#include "nav_fixture.h"

using namespace engine;
using nav_test::NavTest;

namespace {

class NavMeshes : public NavTest {
 protected:
  // The 65 by 65 samples span 64 units, so neighbours are one unit apart. The sine and cosine
  // product stays within -1 to 1, which keeps each height between 0.2 and 0.8.
  void hills() {
    GameObject* o = make("Terrain");
    auto* field = o->add_component<HeightFieldCollider>();
    const int n = 65;
    std::vector<float> h(size_t(n * n));
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) h[size_t(j * n + i)] = 0.5f + 0.3f * std::sin(float(i) * 0.2f) * std::cos(float(j) * 0.15f);
    field->set_resolution(n);
    field->set_size({64, 6, 64});
    field->set_heights(h);
  }
};

TEST_F(NavMeshes, BuiltFromStaticGeometryOnly) {
  hills();
  GameObject* crate = slab("Crate", 20, 20, {2, 2, 2}, 8);
  crate->add_component<Rigidbody>();  // moves: not part of the mesh
  GameObject* zone = slab("Zone", 40, 40, {6, 1, 6}, 20);
  zone->get_component<BoxCollider>()->set_is_trigger(true);
  const auto report = nav().build();
  ASSERT_TRUE(report.ok);
  EXPECT_FALSE(report.from_cache);
  EXPECT_GT(report.polygons, 10);
  // Starting at y 10 with a reach of 10, the query looks down far enough to meet the hill wherever
  // its surface lies.
  const auto on_hill = nav().sample_position({32, 10, 32}, 10);
  ASSERT_TRUE(on_hill);
  // The mesh only approximates the collider's surface, so the heights are compared with some
  // slack.
  EXPECT_NEAR(on_hill->y, scene().find("Terrain")->get_component<HeightFieldCollider>()->sample_height(*on_hill), 0.4f);
  // The reach of 1 matters here: from the crate's top at y 8 a longer one could find the terrain
  // below and hide what is being checked.
  EXPECT_FALSE(nav().sample_position({20, 8, 20}, 1)) << "nothing on the crate's top";
  EXPECT_FALSE(nav().sample_position({40, 20, 40}, 1)) << "nothing on a trigger";
}

TEST_F(NavMeshes, OneColliderFarFromTheRestIsRefusedNotBuiltForever) {
  slab("Ground", 0, 0, {20, 1, 20});
  // The last distance is close to the largest float, about 3.4e38, so a tile count taken from it
  // would not fit an integer type.
  for (const float far : {1e6f, 1e9f, 3e38f}) {
    GameObject* stray = slab("Stray", far, -far, {1, 1, 1});
    // Each round must log its own error; without this, the first round's line would satisfy the
    // later ones.
    log.clear();
    const auto report = nav().build();
    EXPECT_FALSE(report.ok) << far;
    EXPECT_TRUE(log.has_error_containing("tiles, more than 16384")) << far << ": "
                                                                    << (log.errors().empty() ? "" : log.errors().front());
    stray->set_active(false);
    destroy(stray);
    // The frame lets the destruction finish, so the next build sees only the ground and its own
    // stray.
    frames(1);
  }
  EXPECT_TRUE(nav().build().ok) << "the ground alone builds";
}

TEST_F(NavMeshes, CachedByWhatTheyAreBuiltFrom) {
  hills();
  const auto first = nav().build();
  ASSERT_TRUE(first.ok);
  EXPECT_FALSE(first.from_cache);
  EXPECT_TRUE(std::filesystem::exists(first.cache_file));
  EXPECT_EQ(first.cache_file.parent_path(), profile().path() / "cache" / "navmesh");

  const auto again = nav().build();
  EXPECT_TRUE(again.from_cache) << "an unchanged scene loads its mesh";
  EXPECT_EQ(again.polygons, first.polygons);

  slab("Rock", 10, 10, {3, 3, 3}, 5);
  const auto changed = nav().build();
  EXPECT_FALSE(changed.from_cache) << "new geometry: a new mesh";
  EXPECT_NE(changed.cache_file, first.cache_file);
  EXPECT_FALSE(std::filesystem::exists(first.cache_file)) << "the old file of the scene goes";

  // The scene is unchanged, so the next build looks up this same file and has to cope with its
  // content. The temporary stream closes at the end of the statement, before that build reads it.
  std::ofstream(changed.cache_file, std::ios::binary | std::ios::trunc) << "ICNM broken";
  const auto repaired = nav().build();
  EXPECT_FALSE(repaired.from_cache);
  EXPECT_TRUE(repaired.ok);
  EXPECT_TRUE(log.has_error_containing("Navigation mesh cache"));
  EXPECT_TRUE(nav().build().from_cache) << "written again";
}

TEST_F(NavMeshes, SettingsComeFromTheSceneFile) {
  const auto cache = profile().path() / "elsewhere";
  // The ground's top is at y 0 and its edges are at 15 on x and z.
  const auto file = profile().write("level.json", R"({"objects": [
    {"name": "_Nav", "components": [{"type": "NavSettings", "agent_radius": 1.0, "agent_height": 1.5,
                                     "agent_slope": 30, "cache_folder": ")" + cache.string() + R"("}]},
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [30, 1, 30]}]},
    {"name": "Ramp", "position": [0, 0, 10], "rotation": [-40, 0, 0],
     "components": [{"type": "BoxCollider", "size": [6, 0.2, 8]}]},
    {"name": "Bot", "position": [-10, 0, -10],
     "components": [{"type": "NavMeshAgent", "speed": 7, "stopping_distance": 2, "obstacle_avoidance": 4}]}
  ]})");
  ASSERT_TRUE(eng().scenes().load_file_now(file, "Level"));
  // Reads the result of the build made during loading; calling build() here would hide a load that
  // made none.
  const auto& report = nav().last_build();
  EXPECT_TRUE(report.ok) << "built as the scene loaded";
  EXPECT_EQ(report.cache_file.parent_path(), cache);
  auto* bot = scene().find("Bot")->get_component<NavMeshAgent>();
  EXPECT_FLOAT_EQ(bot->speed(), 7);
  EXPECT_EQ(bot->obstacle_avoidance(), ObstacleAvoidance::High);
  // The agent keeps 1 m from the edges, and the 40 degree ramp is too steep.
  EXPECT_FALSE(nav().sample_position({14.6f, 0, 0}, 0.3f));
  // With a radius of 1 the walkable area ends at about 14: 13.5 lies inside it, while 14.6 less
  // the reach of 0.3 is still outside.
  EXPECT_TRUE(nav().sample_position({13.5f, 0, 0}, 0.3f));
  EXPECT_FALSE(nav().sample_position({0, 2.5f, 11}, 0.5f));
  bot->set_destination({10, 0, -10});
  frames(240);
  // The bot starts 20 units away and should halt 2 short, which shows that the stopping distance
  // from the file is in use.
  EXPECT_NEAR(flat_distance(bot->transform().position(), {10, 0, -10}), 2.0f, 0.5f);
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(NavMeshes, BadSettingsAreClampedAndLogged) {
  auto* s = make("_Nav")->add_component<NavSettings>();
  s->set_agent_radius(-1);
  s->set_agent_slope(120);
  s->set_tile_size(3);
  s->set_crowd_rate(-3);
  EXPECT_FLOAT_EQ(s->agent_radius(), 0.05f);
  EXPECT_FLOAT_EQ(s->agent_slope(), 89);
  EXPECT_EQ(s->tile_size(), 16);
  // A negative rate goes to the lowest stepping rate, 5, and not to 0, which has a meaning of its
  // own.
  EXPECT_EQ(s->crowd_rate(), 5);
  s->set_crowd_rate(1000);
  EXPECT_EQ(s->crowd_rate(), 240);
  s->set_crowd_rate(0);
  EXPECT_EQ(s->crowd_rate(), 0) << "0 steps the crowd every frame";
  // One error for each of the five clamped values: radius, slope, tile size and the rates -3 and
  // 1000. The accepted 0 adds none. The count is taken before the build below, which may log too.
  EXPECT_EQ(log.errors().size(), 5u);
  EXPECT_FALSE(nav().build().ok) << "no geometry, no mesh, no crash";
}

}  // namespace
