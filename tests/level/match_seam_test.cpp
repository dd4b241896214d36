// A multiplayer map as the level's classes see it: the match supplies the routines and
// operations the level controller calls by name, and the player tank stays only where a
// networked companion drives it.
#include <gtest/gtest.h>

#include "engine/core/routine.h"
#include "level/match_seam.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

// Stands in for the match's controller.
class FakeMatch : public Behaviour {
 public:
  int disconnects = 0;
  int spawned = 0;
  Routine Disconnect() {
    ++disconnects;
    co_return;
  }
  void SpawnBot() { ++spawned; }
  static void describe(ClassBuilder<FakeMatch>& c) {
    c.routine("Disconnect", &FakeMatch::Disconnect).op("SpawnBot", &FakeMatch::SpawnBot);
  }
};

// Stands in for the networked player behaviour on a tank.
class FakeNetworkedPlayer : public Behaviour {};

class MultiplayerMap : public LevelTest {
 protected:
  MultiplayerMap() {
    auto& r = ClassRegistry::instance();
    if (!r.find("FakeMatch")) r.add<FakeMatch>("FakeMatch");
    if (!r.find(game::kNetworkedPlayerClass)) r.add<FakeNetworkedPlayer>(std::string(game::kNetworkedPlayerClass));
    // The connection manager's object comes along from the lobby: the map is multiplayer.
    keep_across_scenes(*eng().scene().create_object("NetworkManager"));
  }
};

TEST_F(MultiplayerMap, TheLevelControllerStartsTheMatchsRoutinesAndOperations) {
  load();
  ASSERT_TRUE(gc()->M);
  gc()->set_match(nullptr);  // the game's own match controller attached itself: take it off
  gc()->QuitGame();
  EXPECT_TRUE(log.has_error_containing("GameControl has no routine \"Disconnect\"")) << "no match attached";

  log.clear();
  auto* match = find_object("NetworkManager")->add_component<FakeMatch>();
  gc()->set_match(match);
  gc()->QuitGame();
  gc()->call_match("SpawnBot");
  EXPECT_EQ(match->disconnects, 1);
  EXPECT_EQ(match->spawned, 1);
  // What the level controller has itself stays its own.
  gc()->call_match("UIUpdate", std::array<Value, 1>{Value(false)});
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
}

TEST_F(MultiplayerMap, OnlyATankWithANetworkedPlayerStays) {
  load();
  GameObject* single = find_path("/Player");
  ASSERT_NE(single, nullptr);
  GameObject* networked = eng().scene().instantiate(*single, InstantiateOptions{.prepare = [](GameObject& copy) {
    copy.set_name("Player Tank1");
    copy.set_active(true);
    copy.add_component(*ClassRegistry::instance().find(game::kNetworkedPlayerClass));
  }});
  frames(2);
  EXPECT_FALSE(single->active_self()) << "the single-player tank of a multiplayer map goes";
  EXPECT_TRUE(networked->active_in_hierarchy());
  auto* player = networked->get_component<game::Player>();
  EXPECT_TRUE(player->Multiplayer);
  EXPECT_EQ(player->PM.get(), networked->get_component(game::kNetworkedPlayerClass));
}

}  // namespace
}  // namespace level_test
