// The level controller: level codes, records at the finish, deaths and respawns, the intro.
#include <gtest/gtest.h>

#include "level/spawn_point.h"
#include "level/spawn_rotation.h"
#include "level_fixture.h"

using namespace engine;
using game::GameControl;

namespace level_test {
namespace {

using LevelFlow = LevelTest;

TEST_F(LevelFlow, LevelCodesJoinGroupAndLevelNumbers) {
  load();
  EXPECT_EQ(gc()->level_code, "11");
  EXPECT_EQ(gc()->lives, 3);
  EXPECT_EQ(gc()->TotalEnemys, int(find_path("/Enemies")->transform().child_count()));
  const std::tuple<int, int, const char*> cases[] = {{1, 10, "110"}, {1, 12, "112"}, {11, 2, "112"}, {2, 5, "25"}};
  for (auto [group, level, code] : cases) {
    GameObject* o = eng().scene().create_object("Another controller");
    o->set_active(false);
    auto* c = o->add_component<GameControl>();
    c->group_number = group;
    c->level_number = level;
    o->set_active(true);
    frames(1);
    EXPECT_EQ(c->level_code, code);
    destroy(o);
  }
}

// Finishes the level as the outro's last event does, after `elapsed` seconds of play.
void finish_after(LevelTest& t, GameControl& gc, double elapsed) {
  gc.StartTime = float(t.eng().clock().time_since_level_load() - elapsed + 0.05);  // the routine waits 0.05 s
  gc.start_routine(gc.FinishScreen());
  t.run(0.2);
}

TEST_F(LevelFlow, FinishStoresTimeCogsAndUnlock) {
  load_and_play();
  GameControl& c = *gc();
  // A first run of 200 s or more keeps 200 as the best time.
  finish_after(*this, c, 250);
  EXPECT_EQ(prefs().get_int("11Time"), 200);
  EXPECT_EQ(prefs().get_int("1Unlock"), 2);
  EXPECT_FALSE(prefs().has_key("11Cogs") && prefs().get_int("11Cogs") != 0);

  // Faster, with two cogs: both records improve. Slower, with one: neither gets worse.
  c.cogs = 2;
  finish_after(*this, c, 120.2);
  EXPECT_EQ(prefs().get_int("11Time"), 120);
  EXPECT_EQ(prefs().get_int("11Cogs"), 2);
  c.cogs = 1;
  finish_after(*this, c, 150);
  EXPECT_EQ(prefs().get_int("11Time"), 120);
  EXPECT_EQ(prefs().get_int("11Cogs"), 2);

  // A stored best time of 0 counts as no record.
  prefs().set_int("11Time", 0);
  finish_after(*this, c, 180);
  EXPECT_EQ(prefs().get_int("11Time"), 180);

  // Replaying an earlier level leaves a higher unlock alone; the highest raises it.
  prefs().set_int("1Unlock", 5);
  finish_after(*this, c, 100);
  EXPECT_EQ(prefs().get_int("1Unlock"), 5);
  c.level_number = 5;
  finish_after(*this, c, 100);
  EXPECT_EQ(prefs().get_int("1Unlock"), 6);
}

TEST_F(LevelFlow, DeathRespawnsAfterFourSecondsAndAPauseStretchesTheWait) {
  load_and_play();
  game::Player& tank = *player();
  const Vec3 start = tank.SPlayerPos;
  tank.die();
  EXPECT_EQ(gc()->lives, 2);
  EXPECT_TRUE(shown("/Canvas/GameUI/Death panel"));
  EXPECT_EQ(text_of("/Canvas/GameUI/Death panel/Hint"), "Respawning...");
  run(1.0);
  pause_game();
  run(2.0);  // paused: the death wait stops
  eng().clock().set_time_scale(1);
  run(2.9);
  EXPECT_TRUE(shown("/Canvas/GameUI/Death panel")) << "4 s of game time have not passed yet";
  run(0.2);
  EXPECT_FALSE(shown("/Canvas/GameUI/Death panel"));
  EXPECT_TRUE(tank.Active);
  EXPECT_FALSE(tank.Dying);
  EXPECT_LT(Vec3::distance(tank.transform().position(), start), 0.5f);
}

TEST_F(LevelFlow, LastLifeShowsTheGameOverPanelAfterThreeSeconds) {
  load_and_play();
  gc()->lives = 1;
  player()->die();
  EXPECT_EQ(gc()->lives, 0);
  EXPECT_TRUE(shown("/Canvas/GameUI/Death panel"));
  EXPECT_EQ(text_of("/Canvas/GameUI/Death panel/Hint"), "No lives left") << "no respawn comes";
  for (const char* icon : {"Life 1", "Life 2", "Life 3"})
    EXPECT_FALSE(shown(std::string("/Canvas/GameUI/Bar/") + icon + "/LifeTank")) << icon;
  run(2.9);
  EXPECT_FALSE(shown("/Canvas/Death_Screen"));
  run(0.2);
  EXPECT_TRUE(shown("/Canvas/Death_Screen"));
  // The game-over panel stands alone: no HUD and no death overlay under it.
  EXPECT_FALSE(shown("/Canvas/GameUI"));
  EXPECT_FALSE(shown("/Canvas/GameUI/Death panel"));
  EXPECT_EQ(ui()->UIStatus, "End");
  EXPECT_EQ(text_of("/Canvas/Death_Screen/PD"), "Points: " + std::to_string(gc()->points));
}

TEST_F(LevelFlow, TheIntroRunTypesTheBriefingAndHandsOverToPlay) {
  load();
  run(1.2);
  EXPECT_NE(find_object("Intro Camera"), nullptr);
  EXPECT_EQ(ui()->UIStatus, "Intro");
  run(8.0);
  EXPECT_EQ(find_object("Intro Camera"), nullptr) << "play destroys the intro camera";
  EXPECT_EQ(ui()->UIStatus, "Game");
  EXPECT_TRUE(player()->Active);
  const std::string briefing = text_of("/Canvas/Intro/Code");
  EXPECT_EQ(briefing, ">>> Rolling Hills\n>>> " + std::to_string(gc()->TotalEnemys) + " Targets");
}

TEST_F(LevelFlow, WithTheIntroDisabledNoIntroCameraIsMade) {
  ASSERT_TRUE(eng().scenes().load_now("1-Hills"));
  gc()->IntroEnabled = false;
  for (int i = 0; i < 180; ++i) {
    frames(1);
    ASSERT_EQ(find_object("Intro Camera"), nullptr);
  }
  EXPECT_EQ(ui()->UIStatus, "Game");
  EXPECT_TRUE(player()->Active);
}

TEST_F(LevelFlow, CogsAndEnemiesScoreAndUpdateTheHud) {
  load_and_play();
  gc()->GetCog();
  gc()->EnemyDied();
  EXPECT_EQ(gc()->points, 70);
  EXPECT_EQ(gc()->cogs, 1);
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/TanksLeft/Text"), "Killed: 1/" + std::to_string(gc()->TotalEnemys));
}

TEST_F(LevelFlow, ScoresAndLivesSetByAScriptToTheLimitsSaturate) {
  load_and_play();
  gc()->points = INT32_MAX;
  gc()->cogs = INT32_MAX;
  gc()->GetCog();
  gc()->EnemyDied();
  EXPECT_EQ(gc()->points, INT32_MAX);
  EXPECT_EQ(gc()->cogs, INT32_MAX);
  gc()->lives = INT32_MIN;
  gc()->PlayerDied();
  EXPECT_EQ(gc()->lives, INT32_MIN);
}

TEST(SpawnRotation, FourPointsGiveABCABCAndNeverTheFourth) {
  app::register_all_classes();
  testing_support::TempDir dir;
  EngineOptions o = testing_support::EngineTest::default_options(dir.path());
  Engine eng(o);
  GameControl* gc = eng.scene().create_object("_Game Setup")->add_component<GameControl>();
  std::vector<Transform*> points;
  for (const char* name : {"A", "B", "C", "D"}) {
    Transform* t = &eng.scene().create_object(name)->transform();
    points.push_back(t);
    gc->spawnPoints.emplace_back(t);
  }
  gc->SpawnsNotInUse = gc->spawnPoints;
  Random random(3);
  std::string order;
  for (int i = 0; i < 9; ++i) order += choose_spawn_point(*gc, random)->game_object().name();
  EXPECT_EQ(order, "ABCABCABC");

  // One or two free points: always the first of them.
  for (size_t n : {size_t(1), size_t(2)}) {
    gc->SpawnsNotInUse.assign(gc->spawnPoints.begin(), gc->spawnPoints.begin() + long(n));
    gc->RecentSpawns.clear();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(choose_spawn_point(*gc, random), points[0]) << n;
  }
  // None free: any point but the last of the level's list.
  gc->SpawnsNotInUse.clear();
  for (int i = 0; i < 40; ++i) EXPECT_NE(choose_spawn_point(*gc, random), points[3]);
}

}  // namespace
}  // namespace level_test
