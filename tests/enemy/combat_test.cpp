// The enemy's fighting side: the line of fire and the 7/4/30 cooldown, one shell that
// destroys it with a burst of bolts and nuts, the hazards that destroy it without any,
// and the check that puts its body back under it.
#include <gtest/gtest.h>

#include <cmath>

#include "enemy_fixture.h"

using namespace engine;
using enemy_test::EnemyTest;

namespace {

// Sets up one motionless enemy with a known facing, so that the tests can count physics steps and
// place the player or a shell by plain coordinates. A test moves things, runs a number of frames
// and then reads the enemy's state, the shells in the scene and the game control's totals.
class EnemyCombat : public EnemyTest {
 protected:
  // One enemy at the origin facing +Z, standing still, with play started.
  game::Enemy* one_enemy_in_play() {
    build_level();
    game::Enemy* e = add_enemy("Enemy 1", {0, 0, 0});
    // The first frame comes before hold_still because driving in it may turn the tank; play starts
    // once it stands straight.
    frames(1);
    hold_still(e);
    start_play();
    return e;
  }
  // Stopped where it stands, facing +Z again (its first frame of driving may have turned it).
  void hold_still(game::Enemy* e) {
    e->agent->set_is_stopped(true);
    e->agent->set_velocity(Vec3());
    e->transform().set_rotation(Quat::identity());
  }
  // Counts the Bullet objects present now, so tests that fire several times compare with a count
  // taken just before.
  int shells() { return int(named("Bullet").size()); }
};

TEST_F(EnemyCombat, FirstSightFiresOnTheFourthStepThenEveryTwentySixWhileInSight) {
  game::Enemy* e = one_enemy_in_play();
  player->Dying = true;  // a target that shrugs off shells, so the enemy keeps firing
  place_player({0, 0, 15});
  e->Active = false;
  // While Active is false these frames leave the cooldown at 0, although a direct call of Shoot()
  // would set it to 7.
  frames(5);  // the player is in sight, but the enemy may not fire yet
  EXPECT_EQ(e->ShootCooldown, 0);
  e->Active = true;
  frames(3);
  EXPECT_EQ(shells(), 0);
  // The steps of sight run 7, 6, 5, and the fourth reaches 4, which fires and sets 30. From there
  // 26 steps lead back to 4 and the next shot.
  EXPECT_EQ(e->ShootCooldown, 5);
  frames(1);
  ASSERT_EQ(shells(), 1) << "fired on the 4th step of sight";
  EXPECT_EQ(e->ShootCooldown, 30);
  EXPECT_TRUE(e->ShootSound->is_playing());
  GameObject* shell = named("Bullet").front();
  const Vec3 barrel = e->barrel->transform().position();
  // Fired before the step's simulation, it has flown for one step already.
  const float flown = shell->get_component<Rigidbody>()->velocity().length() * float(Clock::kPhysicsStep);
  EXPECT_NEAR(flat_distance(shell->transform().position(), barrel), 1.0f + flown, 0.3f) << "one unit ahead of the barrel";
  frames(5);
  EXPECT_GT(shell->get_component<Rigidbody>()->velocity().z, 20.0f) << "pushed along the barrel";
  // With the 5 frames above this makes 25 steps since the shot, so the cooldown stands at 5, one
  // short of firing.
  frames(20);
  EXPECT_EQ(shells(), 1);
  frames(1);
  EXPECT_EQ(shells(), 2) << "26 steps later";
  frames(26);
  EXPECT_EQ(shells(), 3);
  EXPECT_FALSE(e->Dying) << "its own shells leave it alone";
}

// Calls Shoot() directly, without the step that counts the cooldown down. At 0 it starts the wait
// with 7, from 1 to 4 it fires and sets 30, and at 5 or more it changes nothing. An inactive enemy
// does not fire, yet 0 still becomes 7.
TEST_F(EnemyCombat, ShootFollowsTheCooldown) {
  game::Enemy* e = one_enemy_in_play();
  struct Case {
    bool active;
    int cooldown;
    bool fires;
    int after;
  } cases[] = {
      {true, 0, false, 7},  {true, 1, true, 30}, {true, 2, true, 30},  {true, 3, true, 30}, {true, 4, true, 30},
      {true, 5, false, 5},  {true, 7, false, 7}, {false, 0, false, 7}, {false, 3, false, 3},
  };
  for (const Case& c : cases) {
    e->Active = c.active;
    e->ShootCooldown = c.cooldown;
    const int before = shells();
    e->Shoot();
    EXPECT_EQ(shells() - before, c.fires ? 1 : 0) << "active " << c.active << ", cooldown " << c.cooldown;
    EXPECT_EQ(e->ShootCooldown, c.after) << "active " << c.active << ", cooldown " << c.cooldown;
  }
}

TEST_F(EnemyCombat, FiresOnlyAtThePlayerStraightAheadWithinThirtyUnits) {
  game::Enemy* e = one_enemy_in_play();
  player->Dying = true;
  struct Case {
    const char* what;
    Vec3 at;
    bool fires;
  } cases[] = {{"25 ahead", {0, 0, 25}, true},
               {"35 ahead", {0, 0, 35}, false},
               {"15 behind", {0, 0, -15}, false},
               {"15 to the side", {15, 0, 0}, false}};
  for (const Case& c : cases) {
    place_player(c.at);
    // Starts each case from first sight; the 30 left by an earlier shot would otherwise keep the
    // enemy silent for the whole case.
    e->ShootCooldown = 0;
    const int before = shells();
    // Six steps are enough for the shot on the 4th and far too few for a second one 26 steps
    // later, so the count is exactly 1 or 0.
    frames(6);
    EXPECT_EQ(shells() - before, c.fires ? 1 : 0) << c.what;
  }
}

TEST_F(EnemyCombat, OneShellDestroysItWithABurstOfBoltsAndItIsRemovedLater) {
  game::Enemy* e = one_enemy_in_play();
  // The handle turns false when the tank is destroyed. The raw pointer would dangle by then, so
  // the checks after the removal go through the handle and gc.
  Handle<GameObject> tank(&e->game_object());
  const Vec3 at = e->transform().position();
  const float resting = e->Model->transform().position().y;

  GameObject* shell = instantiate("templates/shell.json", at + Vec3(0, 0.9f, -7), 0);
  shell->get_component<Rigidbody>()->add_force({0, 0, 1500});
  // Stops at the frame of the hit, so the times below count from there; the limit of 40 keeps a
  // shell that misses from looping forever.
  for (int n = 0; n < 40 && !e->Dying; ++n) frames(1);
  ASSERT_TRUE(e->Dying);
  EXPECT_FALSE(e->Active);
  EXPECT_EQ(gc->points, 20);
  EXPECT_EQ(gc->EnemysKilled, 1);
  EXPECT_TRUE(e->agent->is_stopped());
  EXPECT_EQ(e->rb->constraints(), 0) << "free to be thrown";
  EXPECT_TRUE(e->PS->is_playing());
  EXPECT_EQ(audio().one_shots_playing(*e->Sound), 1);

  const auto bolts = named("Bolt"), nuts = named("Nut");
  // The burst is random in size, 3 to 6 bolts, but always with as many nuts.
  EXPECT_GE(bolts.size(), 3u);
  EXPECT_LE(bolts.size(), 6u);
  EXPECT_EQ(nuts.size(), bolts.size());
  for (GameObject* pickup : bolts) EXPECT_LT(Vec3::distance(pickup->transform().position(), at + Vec3(0, 2, 0)), 1.6f);

  // A second shell while it burns counts for nothing.
  e->on_trigger_enter(*shell);
  EXPECT_EQ(gc->points, 20);
  EXPECT_EQ(gc->EnemysKilled, 1);

  float highest = resting;
  for (int n = 0; n < 50; ++n) {
    frames(1);
    highest = std::max(highest, e->Model->transform().position().y);
  }
  EXPECT_GT(highest, resting + 1.0f) << "the blast throws the body";
  // The 50 frames above took 1 s, so this ends at 2.4 s and the next run at 2.6 s, on either side
  // of the removal at 2.5 s.
  run_for(1.4);  // 2.4 s since the hit
  EXPECT_TRUE(tank) << "still there just before 2.5 s";
  run_for(0.2);
  EXPECT_FALSE(tank) << "removed 2.5 s after the hit";
  EXPECT_EQ(gc->EnemysKilled, 1);
}

TEST_F(EnemyCombat, HazardsDestroyItWithoutBolts) {
  build_level();
  struct Case {
    const char* what;
    // The tilts keep a local yaw of 90 degrees, the body's normal one, so that the tilt alone is
    // what destroys the enemy and not a turned body.
    void (*apply)(game::Enemy&);
  } cases[] = {
      {"fallen below -15", [](game::Enemy& e) { e.transform().set_position(e.transform().position() + Vec3(0, -20, 0)); }},
      {"tipped over", [](game::Enemy& e) { e.rb->transform().set_local_euler_angles({89.5f, 90, 0}); }},
      {"rolled over", [](game::Enemy& e) { e.rb->transform().set_local_euler_angles({0, 90, 120}); }},
      {"model knocked off", [](game::Enemy& e) { e.Model->transform().set_local_position({0, 0, 12}); }},
  };
  std::vector<game::Enemy*> enemies;
  // Places the four at x = -30, -10, 10 and 30, far enough apart not to disturb each other. The
  // index k ties each case to its enemy and later to its handle.
  for (size_t k = 0; k < std::size(cases); ++k)
    enemies.push_back(add_enemy("Enemy " + std::to_string(k), {-30 + 20 * float(k), 0, 40}));
  frames(1);
  for (game::Enemy* e : enemies) hold_still(e);
  // Shows that the enemies survive their own checks while standing still, so the deaths below come
  // from the hazards.
  frames(30);
  for (game::Enemy* e : enemies) ASSERT_FALSE(e->Dying);
  // All the hazards are applied before the one frame that follows, so the four die in the same
  // step and share one removal time.
  for (size_t k = 0; k < std::size(cases); ++k) cases[k].apply(*enemies[k]);
  frames(1);
  std::vector<Handle<GameObject>> tanks;
  for (size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_TRUE(enemies[k]->Dying) << cases[k].what;
    EXPECT_TRUE(enemies[k]->PS->is_playing()) << cases[k].what;
    tanks.emplace_back(&enemies[k]->game_object());
  }
  EXPECT_EQ(gc->EnemysKilled, 4);
  // Four enemies at 20 points each: a hazard scores the same as a shell and differs in leaving no
  // bolts or nuts.
  EXPECT_EQ(gc->points, 80);
  EXPECT_TRUE(named("Bolt").empty());
  EXPECT_TRUE(named("Nut").empty());
  run_for(2.4);
  for (auto& t : tanks) EXPECT_TRUE(t);
  run_for(0.2);
  for (size_t k = 0; k < tanks.size(); ++k) EXPECT_FALSE(tanks[k]) << cases[k].what << ": removed after 2.5 s";
  EXPECT_EQ(gc->EnemysKilled, 4) << "each counted once";
}

TEST_F(EnemyCombat, TheBodyIsPutBackUnderTheTankWhenItsYawDrifts) {
  game::Enemy* e = one_enemy_in_play();
  frames(30);
  Transform& body = e->rb->transform();
  const float height = body.local_position().y;

  // Within a degree of its yaw the body is left alone.
  body.set_local_pose({0.3f, height, 0}, Quat::euler(0, 90.6f, 0));
  frames(1);
  EXPECT_NEAR(body.local_position().x, 0.3f, 0.02f);

  // Ten degrees off sets off the correction: yaw returns to 90 and x and z to 0, while pitch, roll
  // and height are kept so that the body still lies as the ground has tilted it.
  body.set_local_pose({0.6f, height, -0.4f}, Quat::euler(4, 100, 3));
  frames(1);
  const Vec3 e1 = body.local_euler_angles();
  EXPECT_NEAR(e1.y, 90, 0.5f);
  EXPECT_NEAR(e1.x, 4, 0.5f) << "keeps its pitch";
  EXPECT_NEAR(e1.z, 3, 0.5f) << "and its roll";
  EXPECT_NEAR(body.local_position().x, 0, 0.02f);
  EXPECT_NEAR(body.local_position().z, 0, 0.02f);
  EXPECT_NEAR(body.local_position().y, height, 0.05f) << "and its height";
  EXPECT_FALSE(e->rb->is_kinematic());
  EXPECT_FALSE(e->Dying);
}

}  // namespace
