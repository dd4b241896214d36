// Power-ups in a match among a host and clients: the server spawns one pick-up at each of
// the map's spots on every peer; a tank that reaches one on the server takes it, every peer
// sees it gone and its effect on the tank (shells burst on a shield; rapid fire lets the
// server take quicker shots), and it comes back; a client's copy touching one the server's
// does not takes nothing; bots take them too.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_pose.h"
#include "engine/ui/text.h"
#include "enemy/enemy.h"
#include "level/player.h"
#include "match/enemy_multiplayer.h"
#include "match/match_rules.h"
#include "match/multiplayer_shoot.h"
#include "match/powerup.h"
#include "match/powerup_holder.h"
#include "match/powerups.h"
#include "match_fixture.h"

namespace match_test {
namespace {

using engine::Vec3;
using game::Powerup;
using game::PowerupHolder;
namespace powerups = game::powerups;

Powerup* pickup_of_kind(MatchPeer& peer, int kind) {
  for (Powerup* p : peer.eng().scene().find_components<Powerup>(true))
    if (p->Kind.get() == kind) return p;
  return nullptr;
}

PowerupHolder* holder_on(MatchPeer& peer, const std::string& name) {
  engine::GameObject* o = peer.eng().scene().find_path("/" + name);
  return o ? o->get_component<PowerupHolder>() : nullptr;
}

bool model_shown(const Powerup& p, const char* model) {
  const engine::GameObject* o = p.game_object().find_child(std::string("Model/") + model);
  return o && o->active_self();
}

class PowerupTest : public MatchTest {
 protected:
  MatchPeer& powerup_host() { return host({.username = "Hal", .powerups = true}); }

  // Drives `peer`'s own tank to `to` at about 15 m/s, as its owner would (the server takes
  // poses within the tank's top speed).
  void drive_own_tank(MatchPeer& peer, Vec3 to) {
    for (int frame = 0; frame < 60 * 10; ++frame) {
      engine::Transform& tank = peer.local()->transform();
      const Vec3 left = to - tank.position();
      if (left.length() < 0.05f) break;
      const float step = std::min(left.length(), 0.25f);
      tank.set_position(tank.position() + left.normalized() * step);
      frames(1);
    }
    run(0.3);
  }
};

TEST_F(PowerupTest, EveryPeerHoldsThePickupsAtTheMapsSpotsOnlyWhenTheyAreOn) {
  MatchPeer& h = powerup_host();
  MatchPeer& a = join("Ann");
  for (MatchPeer* p : {&h, &a}) {
    SCOPED_TRACE(p->options().username);
    ASSERT_TRUE(game::MatchRules::of(p->eng().scene()));
    EXPECT_TRUE(game::MatchRules::of(p->eng().scene())->Powerups.get());
    EXPECT_FALSE(game::MatchRules::of(p->eng().scene())->Teams.get());
    EXPECT_EQ(p->eng().scene().find_components<Powerup>(true).size(), 4u);
    Powerup* shield = pickup_of_kind(*p, powerups::kShield);
    ASSERT_TRUE(shield);
    EXPECT_NEAR(Vec3::distance(shield->transform().position(), Vec3(0, 0, 30)), 0, 0.05f);
    EXPECT_TRUE(model_shown(*shield, "Shield"));
    EXPECT_FALSE(model_shown(*shield, "Repair"));
    EXPECT_TRUE(model_shown(*pickup_of_kind(*p, powerups::kRepair), "Repair"));
  }
}

TEST_F(PowerupTest, AClientTakesOneAndEveryPeerSeesItGoneItsEffectAndItsReturn) {
  MatchPeer& h = powerup_host();
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  drive_own_tank(a, Vec3(0, 0.4f, 30));
  for (MatchPeer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p->options().username);
    Powerup* shield = pickup_of_kind(*p, powerups::kShield);
    EXPECT_FALSE(shield->Available.get());
    EXPECT_FALSE(model_shown(*shield, "Shield"));
    EXPECT_TRUE(pickup_of_kind(*p, powerups::kRepair)->Available.get());
    PowerupHolder* ann = holder_on(*p, "Player Ann");
    EXPECT_TRUE(ann->shielded());
    ASSERT_TRUE(ann->game_object().find_child("ShieldRing"));
    EXPECT_TRUE(ann->game_object().find_child("ShieldRing")->active_self());
    EXPECT_FALSE(holder_on(*p, "Player Ben")->shielded());
  }
  EXPECT_TRUE(a.eng().scene().find_path("/Canvas/GameUI/Boosts")->active_self());
  EXPECT_EQ(a.eng().scene().find_path("/Canvas/GameUI/Boosts")->get_component<engine::Text>()->text(), "Shield");
  EXPECT_FALSE(b.eng().scene().find_path("/Canvas/GameUI/Boosts")->active_self());
  // Shells burst on it harmlessly, on every peer.
  shell_hits(h, "Ben", *h.named("Player Ann"));
  shell_hits(h, "Hal", *h.named("Player Ann"));
  run(0.3);
  for (MatchPeer* p : {&h, &a, &b}) EXPECT_EQ(p->named("Player Ann")->Health.get(), 100);
  EXPECT_EQ(h.named("Player Ben")->Hits.get(), 0);
  // The shield lasts its time on every peer; the pick-up comes back later.
  drive_own_tank(a, Vec3(-20, 0.4f, 20));
  run(powerups::seconds_of(powerups::kShield));
  for (MatchPeer* p : {&h, &a, &b}) {
    EXPECT_FALSE(holder_on(*p, "Player Ann")->shielded());
    EXPECT_FALSE(p->eng().scene().find_path("/Player Ann/ShieldRing")->active_self());
    EXPECT_FALSE(pickup_of_kind(*p, powerups::kShield)->Available.get());
  }
  EXPECT_FALSE(a.eng().scene().find_path("/Canvas/GameUI/Boosts")->active_self());
  shell_hits(h, "Ben", *h.named("Player Ann"));
  run(0.3);
  EXPECT_EQ(a.local()->Health.get(), 90) << "a shell gets through once the shield is gone";
  run(powerups::kRespawnSeconds);
  for (MatchPeer* p : {&h, &a, &b}) {
    EXPECT_TRUE(pickup_of_kind(*p, powerups::kShield)->Available.get());
    EXPECT_TRUE(model_shown(*pickup_of_kind(*p, powerups::kShield), "Shield"));
  }
}

TEST_F(PowerupTest, RepairMendsEverywhereAndASpeedBoostLetsTheServerTakeFasterPoses) {
  MatchPeer& h = powerup_host();
  MatchPeer& a = join("Ann");
  h.named("Player Ann")->Health = 40;
  run(0.3);
  ASSERT_EQ(a.local()->Health.get(), 40);
  drive_own_tank(a, Vec3(0, 0.4f, -30));
  EXPECT_EQ(a.local()->Health.get(), 100);
  EXPECT_EQ(h.named("Player Ann")->Health.get(), 100);
  EXPECT_EQ(h.local()->Health.get(), 100);
  auto* pose = h.named("Player Ann")->game_object().get_component<engine::net::NetworkPose>();
  const float normal = pose->max_speed;
  drive_own_tank(a, Vec3(-30, 0.4f, 0));
  EXPECT_TRUE(holder_on(a, "Player Ann")->speed_boost());
  EXPECT_TRUE(holder_on(h, "Player Ann")->speed_boost());
  EXPECT_GT(pose->max_speed, normal * 1.5f);
  run(powerups::seconds_of(powerups::kSpeed) + 1.5);
  EXPECT_FALSE(holder_on(a, "Player Ann")->speed_boost());
  EXPECT_EQ(pose->max_speed, normal);
}

TEST_F(PowerupTest, RapidFireLetsTheServerTakeShotsSoonerForItsTime) {
  MatchPeer& h = powerup_host();
  MatchPeer& a = join("Ann");
  game::PlayerMultiplayer& ann = *h.named("Player Ann");
  auto* gun = ann.game_object().get_component<game::MultiplayerShoot>();
  ASSERT_TRUE(gun);
  // Eight shots, one every 0.15 s: half the tank's own interval. The refusals among them.
  auto refused_of_eight_quick_shots = [&] {
    const int before = gun->refused_shots();
    for (int shot = 0; shot < 8; ++shot) {
      {
        engine::Engine::Scope scope(h.eng());
        const engine::Transform& tank = ann.transform();
        gun->CmdShootR(ann.game_object().find_child("NewTank/Barrel")->transform().position(), tank.rotation(),
                       tank.transform_direction(Vec3(0, 0, 1800)), "", false);
      }
      run(0.15);
    }
    return gun->refused_shots() - before;
  };
  drive_own_tank(a, Vec3(30, 0.4f, 0));
  ASSERT_TRUE(holder_on(h, "Player Ann")->rapid_fire());
  EXPECT_TRUE(holder_on(a, "Player Ann")->rapid_fire());
  EXPECT_EQ(refused_of_eight_quick_shots(), 0);
  run(powerups::seconds_of(powerups::kRapidFire));
  ASSERT_FALSE(holder_on(h, "Player Ann")->rapid_fire());
  EXPECT_GT(refused_of_eight_quick_shots(), 0);
}

TEST_F(PowerupTest, AClientCannotTakeOneItsTankIsNotTouchingOnTheServer) {
  MatchPeer& h = powerup_host();
  MatchPeer& a = join("Ann");
  // Ann's own copy jumps onto the shield: the server refuses the pose and keeps her where she was.
  a.local()->transform().set_position(Vec3(0, 0.4f, 30));
  run(1);
  EXPECT_TRUE(pickup_of_kind(h, powerups::kShield)->Available.get());
  EXPECT_TRUE(pickup_of_kind(a, powerups::kShield)->Available.get());
  EXPECT_FALSE(holder_on(h, "Player Ann")->shielded());
  EXPECT_GT(Vec3::distance(h.named("Player Ann")->transform().position(), Vec3(0, 0.4f, 30)), 5);
  // Taking one needs the server's own call too: a client cannot make it.
  {
    engine::Engine::Scope scope(a.eng());
    pickup_of_kind(a, powerups::kShield)->Take(&a.local()->game_object());
  }
  run(0.5);
  EXPECT_TRUE(pickup_of_kind(h, powerups::kShield)->Available.get());
}

TEST_F(PowerupTest, BotsTakeThemToo) {
  MatchPeer& h = host({.username = "Hal", .max_bots = 2, .powerups = true});
  MatchPeer& a = join("Ann");
  {
    engine::Engine::Scope scope(h.eng());
    h.gc()->call_match("SpawnBot");
  }
  run(0.5);
  engine::GameObject* bot = h.eng().scene().find_path("/Player Bot_1");
  ASSERT_TRUE(bot);
  {
    engine::Engine::Scope scope(h.eng());
    bot->get_component<game::Enemy>()->Health = 30;
    bot->get_component<game::EnemyMultiplayer>()->UpdateBot(game::kBotHit, 30, "none");
  }
  bot->transform().set_position(pickup_of_kind(h, powerups::kRepair)->transform().position());
  run(0.5);
  EXPECT_FALSE(pickup_of_kind(h, powerups::kRepair)->Available.get());
  EXPECT_FALSE(pickup_of_kind(a, powerups::kRepair)->Available.get());
  EXPECT_EQ(bot->get_component<game::Enemy>()->Health, 100);
  EXPECT_EQ(a.eng().scene().find_path("/Player Bot_1")->get_component<game::Enemy>()->Health, 100);
}

}  // namespace
}  // namespace match_test
