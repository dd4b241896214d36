// Shells end by speed, bounds, ground and boundaries; bolt pickups burst out, are pulled
// in and collected.
#include <gtest/gtest.h>

#include "engine/physics/physics.h"
#include "engine/render/mesh_renderer.h"
#include "level/bolt_script.h"
#include "level/bullet.h"
#include "level_fixture.h"

using namespace engine;

namespace level_test {
namespace {

class Shells : public LevelTest {
 protected:
  // A shell held in place (kinematic) at `at`, moving with `velocity` as far as the shell
  // itself can tell.
  GameObject* shell_at(Vec3 at, bool auth = true) {
    GameObject* s = instantiate(*gc()->BulletClone, at, Quat::identity());
    s->get_component<game::bullet>()->Auth = auth;
    auto* rb = s->get_component<Rigidbody>();
    rb->set_use_gravity(false);
    if (auto* pull = s->get_component<ConstantForce>()) pull->set_enabled(false);
    rb->set_is_kinematic(true);
    return s;
  }
};

TEST_F(Shells, EndByTheUpperBoundsAndSlowSpeedOnly) {
  load_and_play();
  struct Case {
    Vec3 at;
    bool ends;
  } cases[] = {{{-1000, 60, 100}, false}, {{100, 60, -1000}, false}, {{401, 60, 100}, true}, {{100, 201, 100}, true},
               {{100, 60, 401}, true}, {{100, 60, 100}, false}};
  for (const auto& c : cases) {
    Handle<GameObject> s(shell_at(c.at));
    run(0.5);
    EXPECT_EQ(!s, c.ends) << to_string(c.at);
    if (s) destroy(s.get());
  }
  // A shell at a complete stop stays; one slowing below 5 ends.
  GameObject* resting = shell_at({100, 60, 100});
  resting->get_component<Rigidbody>()->set_is_kinematic(false);
  Handle<GameObject> rest(resting);
  run(0.5);  // no gravity, no push: its speed stays exactly 0
  EXPECT_TRUE(rest);
  rest->get_component<Rigidbody>()->set_velocity({3, 0, 0});
  run(0.5);
  EXPECT_FALSE(rest);
}

TEST_F(Shells, ElevenStepsInsideTheGroundEndAShellLeavingResetsTheCount) {
  load_and_play();
  eng().clock().set_virtual_step(Clock::kPhysicsStep);
  GameObject* s = shell_at({100, -5, 100});  // inside the ground volume below the terrain
  Handle<GameObject> h(s);
  auto* b = s->get_component<game::bullet>();
  frames(8);
  EXPECT_GT(b->terrain, 5);
  s->transform().set_position({100, 60, 100});  // out
  frames(2);
  EXPECT_EQ(b->terrain, 0);
  s->transform().set_position({100, -5, 100});  // and in again
  frames(10);
  EXPECT_EQ(b->terrain, 10);
  EXPECT_TRUE(h);
  frames(1);
  EXPECT_EQ(b->terrain, 11);
  frames(20);  // hidden at once, destroyed 0.3 s later
  EXPECT_FALSE(h);
}

TEST_F(Shells, ShellsMeetingHideButOnlyTheDecidingCopyEnds) {
  load_and_play();
  Handle<GameObject> passive(shell_at({100, 60, 100}, false));
  Handle<GameObject> deciding(shell_at({100.2f, 60, 100}, true));
  run(0.6);
  ASSERT_TRUE(passive);
  EXPECT_FALSE(passive->get_component<MeshRenderer>()->enabled());
  EXPECT_FALSE(deciding);
}

TEST_F(Shells, BoundariesEndShells) {
  load_and_play();
  // The wall stands on the ground in segments; one of them, just above its drawn top.
  GameObject* wall = find_path("/Boundaries/Wall North/Wall North 12");
  ASSERT_NE(wall, nullptr);
  Handle<GameObject> s(shell_at(wall->transform().position() + Vec3(0, 1, 0)));
  run(0.5);
  EXPECT_FALSE(s);
}

TEST_F(LevelTest, DestroyedEnemiesDropThreeToSixBoltsAndAsManyNuts) {
  load_and_play();
  for (int round = 0; round < 6; ++round) {
    gc()->SpawnBolts({100, 40, 100});
    const auto pieces = eng().scene().find_components<game::BoltScript>();
    int bolts = 0, nuts = 0;
    for (auto* p : pieces) (p->name() == "Bolt" ? bolts : nuts) += 1;
    EXPECT_GE(bolts, 3);
    EXPECT_LE(bolts, 6);
    EXPECT_EQ(bolts, nuts);
    for (auto* p : pieces) {
      const Vec3 offset = p->transform().position() - Vec3(100, 40, 100);
      EXPECT_TRUE(offset.x == 0 || offset.x == -1) << to_string(offset);
      EXPECT_EQ(offset.y, 0);
      destroy(&p->game_object());
    }
    frames(1);
  }
}

TEST_F(LevelTest, APickupIsCollectedCloserThanThreeAndAHalf) {
  load_and_play();
  eng().clock().set_virtual_step(Clock::kPhysicsStep);
  game::Player& tank = *player();
  tank.rb->set_is_kinematic(true);
  tank.transform().set_position({100, 30, 100});
  frames(1);
  auto bolt_at = [&](float distance) {
    GameObject* b = instantiate(*gc()->Bolt, {100 + distance, 30, 100}, Quat::identity());
    b->get_component<Rigidbody>()->set_use_gravity(false);
    return Handle<GameObject>(b);
  };
  Handle<GameObject> far = bolt_at(3.5f);
  frames(1);  // started, then one physics step
  EXPECT_TRUE(far) << "3.5 away: pulled, not collected";
  EXPECT_EQ(gc()->Bolts, 0);
  EXPECT_LT(far->get_component<Rigidbody>()->velocity().x, 0.0f) << "pulled toward the tank";
  far->get_component<game::BoltScript>()->set_enabled(false);
  destroy(far.get());
  frames(1);
  Handle<GameObject> near = bolt_at(3.4f);
  frames(1);
  EXPECT_FALSE(near);
  EXPECT_EQ(gc()->Bolts, 1);
  EXPECT_EQ(text_of("/Canvas/GameUI/Bar/Bolts/Bolts Display"), "1");
}

}  // namespace
}  // namespace level_test
