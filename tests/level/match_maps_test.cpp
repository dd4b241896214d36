// The five maps a match is played on, on their real scenes: enough spawn markers for the
// most players a map takes, spread over open ground that the tanks can reach, each one a
// place where a tank dropped there stands on the terrain; and the level canvas holds every
// object the match's interface binds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/nav/nav.h"
#include "engine/net/network_manager.h"
#include "engine/render/terrain.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "level/spawn_point.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

struct MatchMap {
  const char* scene;
  int most_players;  // the larger of the lobby's cap and the match end's cap for the map
};
// "9-Forest" and "10-Desert" take 25 or 16 players depending on whether the match was hosted
// from the lobby or rotated to at a match's end: both carry markers for 25.
constexpr MatchMap kMatchMaps[] = {{"1-Hills", 9}, {"6-Mountains", 14}, {"7-Snowy", 20}, {"9-Forest", 25}, {"10-Desert", 25}};

constexpr float kWallMargin = 12;     // markers keep this far from the map's edge walls
constexpr float kMarkerSpacing = 16;  // and this far from each other
constexpr float kHoverHeight = 0.35f; // above the ground, as the campaign's start

class MatchMaps : public LevelTest {
 protected:
  std::vector<Transform*> markers() {
    std::vector<Transform*> out;
    for (game::SpawnPoint* sp : eng().scenes().active().find_components<game::SpawnPoint>()) out.push_back(&sp->transform());
    return out;
  }
  const Terrain& ground() { return *eng().scenes().active().find_components<Terrain>(true).front(); }
};

TEST_F(MatchMaps, EachMapHasEnoughSpawnMarkersSpreadOverOpenReachableGround) {
  for (const MatchMap& map : kMatchMaps) {
    SCOPED_TRACE(map.scene);
    load(map.scene);
    const std::vector<Transform*> points = markers();
    ASSERT_GE(int(points.size()), map.most_players);
    NavSystem* nav = eng().system<NavSystem>();
    ASSERT_TRUE(nav && nav->has_mesh());
    const Vec3 first = points.front()->position();
    for (size_t i = 0; i < points.size(); ++i) {
      const Vec3 p = points[i]->position();
      SCOPED_TRACE(points[i]->game_object().name() + " at " + to_string(p));
      EXPECT_TRUE(p.x > 4 + kWallMargin && p.x < 196 - kWallMargin && p.z > 4 + kWallMargin && p.z < 196 - kWallMargin);
      EXPECT_NEAR(p.y, ground().sample_height(p) + kHoverHeight, 0.6f) << "not on the ground";
      // On the navigation mesh: ground a tank can stand and turn on, clear of trees and rocks.
      const auto on_mesh = nav->sample_position(p, 2.0f);
      ASSERT_TRUE(on_mesh.has_value()) << "no drivable ground here";
      EXPECT_LT(Vec2(on_mesh->x - p.x, on_mesh->z - p.z).length(), 0.3f) << "beside the drivable ground";
      EXPECT_EQ(nav->find_path(first, p, 2.0f), NavPathStatus::Complete) << "cut off from the first marker";
      for (size_t j = i + 1; j < points.size(); ++j) {
        const Vec3 q = points[j]->position();
        EXPECT_GE(Vec2(p.x - q.x, p.z - q.z).length(), kMarkerSpacing) << "too near " << points[j]->game_object().name();
      }
    }
  }
}

TEST_F(MatchMaps, ATankPutOnAnyMarkerStandsOnTheGround) {
  for (const MatchMap& map : kMatchMaps) {
    SCOPED_TRACE(map.scene);
    load_and_play(map.scene);
    // In a match the campaign's enemies are put away; here they would shoot the tank.
    find_path("/Enemies")->set_active(false);
    for (Transform* marker : markers()) {
      SCOPED_TRACE(marker->game_object().name());
      const Vec3 at = marker->position();
      player()->transform().set_pose(at, marker->rotation());
      run(1.0);
      const Vec3 p = player()->transform().position();
      EXPECT_LT(Vec2(p.x - at.x, p.z - at.z).length(), 1.0f) << "slid or was pushed away to " << to_string(p);
      EXPECT_NEAR(p.y, ground().sample_height(p), 0.8f) << "not resting on the ground";
      EXPECT_GT(player()->transform().up().y, 0.85f) << "tipped over";
      EXPECT_FALSE(player()->Dying);
    }
  }
}

// What the match's interface binds on every map's canvas, and the next-map list in the
// order the match end counts the maps (largest first).
TEST_F(MatchMaps, TheCanvasHoldsEveryPanelOfTheMatch) {
  for (const MatchMap& map : kMatchMaps) {
    SCOPED_TRACE(map.scene);
    load(map.scene);
    for (const char* text : {"GameUI/ConsoleOut", "GameUI/Bar/Time", "GameUI/Bar/Players/Text", "GameUI/Bar/Connection",
                             "MEndText", "MultiplayerEnd/MatchCountdown"}) {
      GameObject* o = find_path(std::string("/Canvas/") + text);
      EXPECT_TRUE(o && o->get_component<Text>()) << "no text at " << text;
    }
    GameObject* list = find_path("/Canvas/MultiplayerEnd/LevelSelect");
    Dropdown* next_map = list ? list->get_component<Dropdown>() : nullptr;
    ASSERT_NE(next_map, nullptr);
    EXPECT_EQ(next_map->options, (std::vector<std::string>{"Desert", "Snowy", "Forest", "Mountains", "Hills"}));
    GameObject* row = find_path("/Canvas/MultiplayerEnd/Leaderboard/Viewport/Content/PlayerScoreT");
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->get_component<Image>(), nullptr);
    for (const char* column : {"Place", "Name", "Kills", "Deaths", "Accuracy", "Hits", "Score"}) {
      GameObject* cell = row->transform().find(column) ? &row->transform().find(column)->game_object() : nullptr;
      EXPECT_TRUE(cell && cell->get_component<Text>()) << "no column " << column;
    }
    // Out of a match the panels stay hidden.
    EXPECT_FALSE(shown("/Canvas/MultiplayerEnd"));
    EXPECT_FALSE(shown("/Canvas/MEndText"));
  }
}

// The lobby's connection manager, which goes with the players into every map: the networked
// tank for each player, and the bot tank second among what the server spawns, where the
// match's controller takes it; the network shell among them too.
TEST_F(MatchMaps, TheLobbysConnectionManagerCarriesTheMatchsTanksAndShell) {
  ASSERT_TRUE(eng().scenes().load_now("Lobby"));
  GameObject* network = find_path("/NetworkManager");
  auto* manager = network ? network->get_component<net::NetworkManager>() : nullptr;
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(manager->player_template);
  EXPECT_NE(manager->player_template->prototype().get_component("PlayerMultiplayer"), nullptr);
  ASSERT_GE(manager->spawnable_templates.size(), 2u);
  const TemplateRef& bot = manager->spawnable_templates[1];
  ASSERT_TRUE(bot);
  EXPECT_EQ(bot->prototype().tag(), "enemy");
  EXPECT_NE(bot->prototype().get_component("EnemyMultiplayer"), nullptr);
  EXPECT_TRUE(std::any_of(manager->spawnable_templates.begin(), manager->spawnable_templates.end(),
                          [](const TemplateRef& t) { return t && t->prototype().tag() == "bullet"; }));
}

}  // namespace
}  // namespace level_test
