// Every campaign level on its real scene, as a player finds it: the player's tank can drive
// from its start to each cog and onto the end pad over ground it can climb, and the map's
// edges are walled above the ground all along.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/nav/nav.h"
#include "engine/physics/physics.h"
#include "engine/render/terrain.h"
#include "engine/render/terrain_data.h"
#include "level/autodrive.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

const char* const kLevels[] = {"1-Hills",     "2-Valley", "3-Canyon", "4-Lakes",  "5-Ridge",
                               "6-Mountains", "7-Snowy",  "8-Marsh",  "9-Forest", "10-Desert"};

constexpr float kTankHalfWidth = 1.0f;  // the player tank's hull is 2 m wide and 2.7 m long
constexpr float kTankHeight = 1.1f;

class CampaignLevels : public LevelTest {
 protected:
  NavSettings* nav_settings() {
    const auto all = scene().find_components<NavSettings>(true);
    return all.empty() ? nullptr : all.front();
  }
  Scene& scene() { return eng().scenes().active(); }
};

TEST_F(CampaignLevels, TheTankCanDriveFromItsStartToEveryCogAndTheEndPad) {
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    load(level);
    NavSettings* settings = nav_settings();
    ASSERT_NE(settings, nullptr);
    // The mesh is built for a tank at least as wide as the player's, on slopes it climbs.
    EXPECT_GE(settings->agent_radius(), kTankHalfWidth);
    // The tank drives forward up to a pitch of 30 degrees.
    EXPECT_LT(settings->agent_slope(), 30.0f);
    NavSystem* nav = eng().system<NavSystem>();
    ASSERT_TRUE(nav && nav->has_mesh());
    const Vec3 start = find_path("/Player")->transform().position();
    std::vector<std::pair<std::string, Vec3>> goals;
    for (Transform* cog : find_path("/Cogs")->transform().children()) goals.emplace_back(cog->game_object().name(), cog->position());
    goals.emplace_back("the end pad", find_path("/EndPad")->transform().position());
    ASSERT_EQ(goals.size(), 4u);
    for (const auto& [what, at] : goals) {
      const NavPathStatus status = nav->find_path(start, at, 3.0f);
      EXPECT_EQ(status, NavPathStatus::Complete) << "no way to " << what;
    }
  }
}

// Every enemy starts on the navigation mesh (an agent off it never moves), where the player can
// find it: on the way from the player's start. And the tank drives to every enemy's start
// from its own start, with the enemies out of the way, over ground it climbs.
TEST_F(CampaignLevels, EveryEnemyStartsOnTheMeshWhereTheTankCanDrive) {
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    load_and_play(level);
    NavSystem* nav = eng().system<NavSystem>();
    ASSERT_TRUE(nav && nav->has_mesh());
    const Vec3 start = player()->transform().position();
    std::vector<std::pair<std::string, Vec3>> enemies;
    for (Transform* e : find_path("/Enemies")->transform().children())
      enemies.emplace_back(e->game_object().name(), e->position());
    ASSERT_FALSE(enemies.empty());
    for (const auto& [name, at] : enemies) {
      const auto on_mesh = nav->sample_position(at, 2.0f);
      EXPECT_TRUE(on_mesh && Vec3(on_mesh->x - at.x, 0, on_mesh->z - at.z).length() < 1.0f)
          << name << " at " << to_string(at) << " starts off the navigation mesh";
      EXPECT_EQ(nav->find_path(start, at, 3.0f), NavPathStatus::Complete) << "no way to " << name;
    }
    for (Transform* e : find_path("/Enemies")->transform().children()) destroy(&e->game_object());
    run(0.1);
    for (const auto& [name, at] : enemies) {
      player()->Respawn();  // from the start each time
      run(0.5);
      const game::DriveOutcome d = game::drive_tank_to(eng(), player()->game_object(), at, 3.0f, 90);
      EXPECT_TRUE(d.arrived) << "the tank got " << d.distance_left << " m short of where " << name << " starts, at "
                             << to_string(at);
      if (!player()->Active) break;  // destroyed on the way (a fall): the rest is not driven
    }
  }
}

TEST_F(CampaignLevels, BoundaryWallsStandAboveTheGroundAlongEveryEdge) {
  for (const char* level : kLevels) {
    SCOPED_TRACE(level);
    load(level);
    const auto terrains = scene().find_components<Terrain>(true);
    ASSERT_FALSE(terrains.empty());
    const Terrain& ground = *terrains.front();
    GameObject* walls = find_path("/Boundaries");
    ASSERT_NE(walls, nullptr);
    // Every wall's solid parts, as world boxes.
    struct Box {
      Vec3 lo, hi;
    };
    std::vector<Box> solid;
    for (BoxCollider* c : walls->get_components_in_children<BoxCollider>())
      if (c->enabled() && c->game_object().compare_tag("boundary")) {
        const Vec3 mid = c->transform().transform_point(c->center()), half = c->size() * 0.5f;
        solid.push_back({mid - half, mid + half});
      }
    ASSERT_FALSE(solid.empty());
    Vec3 lo = solid.front().lo, hi = solid.front().hi;
    for (const Box& b : solid) {
      lo = Vec3(std::min(lo.x, b.lo.x), 0, std::min(lo.z, b.lo.z));
      hi = Vec3(std::max(hi.x, b.hi.x), 0, std::max(hi.z, b.hi.z));
    }
    // Walk the four edges a metre at a time, on the middle line of each wall.
    int gaps = 0, points = 0;
    auto check = [&](Vec3 p) {
      ++points;
      const float g = ground.sample_height(p);
      const bool walled = std::any_of(solid.begin(), solid.end(), [&](const Box& b) {
        return p.x >= b.lo.x && p.x <= b.hi.x && p.z >= b.lo.z && p.z <= b.hi.z && b.lo.y < g - 0.5f &&
               b.hi.y > g + kTankHeight + 1;
      });
      if (!walled && ++gaps <= 5) ADD_FAILURE() << "no wall above the ground at " << to_string(p) << " (ground " << g << ")";
    };
    const float west = lo.x + 0.75f, east = hi.x - 0.75f, south = lo.z + 0.75f, north = hi.z - 0.75f;
    for (float x = west; x <= east; x += 1) {
      check({x, 0, south});
      check({x, 0, north});
    }
    for (float z = south; z <= north; z += 1) {
      check({west, 0, z});
      check({east, 0, z});
    }
    EXPECT_EQ(gaps, 0) << "of " << points;
    // The start, the cogs and the pad lie inside the walls.
    std::vector<Vec3> inside{find_path("/Player")->transform().position(), find_path("/EndPad")->transform().position()};
    for (Transform* cog : find_path("/Cogs")->transform().children()) inside.push_back(cog->position());
    for (const Vec3& p : inside) EXPECT_TRUE(p.x > west && p.x < east && p.z > south && p.z < north) << to_string(p);
  }
}

// The first two levels let a new player drive anywhere: no slope of their ground is steeper
// than the tank climbs (30 degrees, across the length of a tank). Steeper ground comes later,
// as the levels get harder.
TEST_F(CampaignLevels, TheFirstLevelsHaveNoSlopeTooSteepToClimb) {
  constexpr float kClimbs = 30;  // degrees
  for (const char* level : {"1-Hills", "2-Valley"}) {
    SCOPED_TRACE(level);
    load(level);
    const auto terrains = scene().find_components<Terrain>(true);
    ASSERT_FALSE(terrains.empty());
    const TerrainData& land = *terrains.front()->data;
    const float cx = land.cell_size_x(), cz = land.cell_size_z();
    int steep = 0;
    for (int z = 1; z + 1 < land.resolution(); ++z)
      for (int x = 1; x + 1 < land.resolution(); ++x) {
        const float dx = (land.sample(x + 1, z) - land.sample(x - 1, z)) / (2 * cx);
        const float dz = (land.sample(x, z + 1) - land.sample(x, z - 1)) / (2 * cz);
        const float degrees = std::atan(std::sqrt(dx * dx + dz * dz)) * 180 / 3.14159265f;
        if (degrees > kClimbs && ++steep <= 3)
          ADD_FAILURE() << degrees << " degrees at (" << float(x) * cx << ", " << float(z) * cz << ")";
      }
    EXPECT_EQ(steep, 0);
  }
}

// The navigation mesh takes slopes up to its agent's; the player's tank must climb them.
TEST_F(CampaignLevels, TheTankClimbsTheSteepestSlopeTheMeshTakes) {
  load_and_play();
  const float slope = nav_settings()->agent_slope();
  // A long ramp of that slope far outside the map, and the tank at its foot, facing up it.
  GameObject* ramp = scene().create_object("Ramp");
  ramp->transform().set_pose({-500, 0, -500}, Quat::euler(-slope, 0, 0));
  ramp->add_component<BoxCollider>()->set_size({20, 1, 80});
  const Vec3 up_the_ramp = ramp->transform().forward();
  ASSERT_GT(up_the_ramp.y, 0.4f);
  const Vec3 foot = ramp->transform().transform_point({0, 0.5f, -30});
  player()->transform().set_pose(foot + ramp->transform().up() * 0.4f, ramp->transform().rotation());
  run(0.5);
  const Vec3 from = player()->transform().position();
  input().set_axis_override("Vertical", 1);
  run(3);
  input().set_axis_override("Vertical", 0);
  const float climbed = Vec3::dot(player()->transform().position() - from, up_the_ramp);
  EXPECT_GT(climbed, 10) << "the tank climbed " << climbed << " m up a " << slope << " degree slope";
  EXPECT_FALSE(player()->Dying);
}

}  // namespace
}  // namespace level_test
