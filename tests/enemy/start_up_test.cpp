// Start-up of an enemy tank: the template's parts are bound, the tank waits for play to
// start before it fires, the self-check names the first missing part, and a tank that
// lacks parts logs them and runs what it can.
#include <gtest/gtest.h>

#include "enemy_fixture.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

class EnemyStartUp : public EnemyTest {};

TEST_F(EnemyStartUp, BindsTheTemplatesPartsAndWaitsForPlayToFire) {
  build_level();
  game::Enemy* e = add_enemy("Enemy 1", {20, 0, 20});
  frames(1);
  GameObject& tank = e->game_object();
  EXPECT_EQ(e->Model.get(), tank.find_child("NewTank"));
  EXPECT_EQ(e->barrel.get(), tank.find_child("NewTank/Barrel"));
  EXPECT_EQ(e->Sound.get(), tank.get_component<AudioSource>());
  EXPECT_EQ(e->ShootSound.get(), tank.find_child("NewTank/Barrel")->get_component<AudioSource>());
  EXPECT_EQ(e->agent.get(), tank.get_component<NavMeshAgent>());
  EXPECT_EQ(e->rb.get(), tank.find_child("NewTank")->get_component<Rigidbody>());
  EXPECT_EQ(e->GC.get(), gc);
  EXPECT_EQ(e->BulletClone, gc->BulletClone);
  EXPECT_TRUE(e->isServer);
  EXPECT_EQ(e->rb->max_angular_velocity(), 5000.0f);
  EXPECT_EQ(e->Test(), "Check OK");
  EXPECT_EQ(gc->TotalEnemys, 1);

  EXPECT_FALSE(e->Active);
  start_play();
  EXPECT_TRUE(e->Active);
  e->Disable();
  EXPECT_FALSE(e->Active);
  e->Activate();
  EXPECT_TRUE(e->Active);
  e->Dying = true;
  e->Vun();
  EXPECT_FALSE(e->Dying);
  EXPECT_TRUE(log.errors().empty());
}

TEST_F(EnemyStartUp, TheSelfCheckNamesTheFirstMissingPart) {
  build_level();
  game::Enemy* e = add_enemy("Enemy 1", {20, 0, 20});
  frames(1);
  ASSERT_EQ(e->Test(), "Check OK");
  // Taken away from the last to the first, each missing part is the one named.
  e->rb.reset();
  EXPECT_EQ(e->Test(), "Rigidbody rb is null");
  e->PopSound.reset();
  EXPECT_EQ(e->Test(), "Audio Clip PopSound is null");
  e->ExplodeSound.reset();
  EXPECT_EQ(e->Test(), "Audio Clip ExplodeSound is null");
  e->Sound.reset();
  EXPECT_EQ(e->Test(), "Audiosource Sound is null");
  e->ShootSound.reset();
  EXPECT_EQ(e->Test(), "Audiosource ShootSound is null");
  e->Model.reset();
  EXPECT_EQ(e->Test(), "Model is null");
  e->barrel.reset();
  EXPECT_EQ(e->Test(), "barrel is null");
  e->GameControl.reset();
  EXPECT_EQ(e->Test(), "GameControl is null");
  // By name, as the console and the multiplayer self-check call it.
  EXPECT_EQ(e->call("Test").to_display(), "GameControl is null");
}

TEST_F(EnemyStartUp, WithoutARigidBodyItLogsAndStillStartsAndDrives) {
  build_level();
  game::Enemy* e = add_enemy("Enemy 1", {20, 0, 20});
  GameObject* model = e->game_object().find_child("NewTank");
  e->rb.reset();
  destroy(model->get_component<Rigidbody>());
  frames(1);
  EXPECT_TRUE(log.has_error_containing("no rigidbody"));
  EXPECT_EQ(e->GC.get(), gc) << "start-up went on";
  EXPECT_EQ(e->BulletClone, gc->BulletClone);
  EXPECT_EQ(e->Test(), "Rigidbody rb is null");
  start_play();
  const Vec3 from = e->transform().position();
  frames(150);
  EXPECT_GT(flat_distance(e->transform().position(), from), 3.0f) << "it patrols";
}

TEST_F(EnemyStartUp, ABareTankLogsItsMissingPartsAndRunsWithoutThem) {
  build_level();
  GameObject* bare = make("Bare", holder);
  bare->transform().set_position({20, 0, 20});
  auto* e = bare->add_component<game::Enemy>();
  frames(1);
  EXPECT_TRUE(log.has_error_containing("no rigidbody"));
  EXPECT_TRUE(log.has_error_containing("Enemy on Bare has no child \"NewTank\""));
  EXPECT_TRUE(log.has_error_containing("Enemy on Bare has no NavMeshAgent"));
  EXPECT_EQ(e->Test(), "barrel is null");
  start_play();
  e->Shoot();
  place_player({20, 0, 30});  // within chase range
  frames(200);                // plans, checks and fires with nothing to do it with
  EXPECT_FALSE(e->Dying);
  // A fall still counts as a kill.
  bare->transform().set_position({20, -20, 20});
  frames(1);
  EXPECT_TRUE(e->Dying);
  EXPECT_EQ(gc->EnemysKilled, 1);
}

}  // namespace
