// Shots across the network: the server names the shell after the tank the command came
// from and spawns it on every peer, its own copy the one that decides the shell's end; a
// client's shot is checked (from its own tank, near its barrel, no stronger than the tank's
// push, no faster than its cooldown) and each refused form is logged and fires nothing.
#include "bot_match_fixture.h"
#include "engine/net/wire_writer.h"
#include "engine/net/protocol.h"
#include "engine/net/network_pose.h"
#include "level/bullet.h"

using namespace engine;
using namespace engine::net;
using bot_match::BotMatchTest;
using bot_match::Peer;
using game::MultiplayerShoot;

namespace {

class Shots : public BotMatchTest {
 protected:
  // A host and two clients whose tanks the server calls Ann and Bob.
  void SetUp() override {
    start_host();
    ann = &join();
    bob = &join();
    name_tank(ann->manager->local_connection(), "Ann");
    name_tank(bob->manager->local_connection(), "Bob");
    frames(3);
  }

  // What a client's own tank fires: 3 m ahead of its barrel, the tank's own push.
  struct Shot {
    Vec3 start;
    Quat rotation;
    Vec3 push;
  };
  static Shot fair_shot(GameObject& tank) {
    const Transform& barrel = tank.find_child("NewTank/Barrel")->transform();
    return {barrel.position() + barrel.transform_direction({-3, 0, 0}), tank.transform().rotation(),
            tank.transform().transform_direction({0, 0, 1800})};
  }
  // Sends CmdShootR on `tank` (a copy on `from`) as `from`'s client would.
  static void send(Peer& from, GameObject& tank, const Shot& s, const std::string& name = "Ann", bool bot = false) {
    Engine::Scope scope(*from.eng);
    net::command(*tank.get_component<MultiplayerShoot>(), "CmdShootR", s.start, s.rotation, s.push, name, bot);
  }
  int shells_from(const std::string& name) { return host().count_named("Bullet " + name); }

  Peer* ann = nullptr;
  Peer* bob = nullptr;
};

TEST_F(Shots, AClientsShotIsASpawnedShellNamedAfterItsOwnTankWhateverNameItGives) {
  GameObject& tank = *ann->own_tank();
  log.clear();
  send(*ann, tank, fair_shot(tank), "Mallory", /*bot=*/true);
  frames(3);
  EXPECT_EQ(shells_from("Ann"), 1);
  EXPECT_EQ(shells_from("Mallory"), 0);
  EXPECT_EQ(shells_from("Bot_"), 0);
  EXPECT_TRUE(log.has_info_containing("claimed to be a bot's"));
  for (Peer* p : {ann, bob}) EXPECT_EQ(p->count_named("Bullet Ann"), 1);

  // The server's copy decides the shell's end and flies; the others follow its poses.
  GameObject* on_host = nullptr;
  host().scene().for_each_object([&](GameObject& g) { if (g.name() == "Bullet Ann") on_host = &g; });
  ASSERT_TRUE(on_host);
  const std::uint32_t id = on_host->get_component<NetworkIdentity>()->net_id();
  EXPECT_TRUE(on_host->get_component<game::bullet>()->Auth);
  ASSERT_TRUE(bob->by_net_id(id));
  EXPECT_FALSE(bob->on<game::bullet>(id)->Auth);
  const Vec3 seen_first = bob->by_net_id(id)->transform().position();
  seconds(0.5);
  ASSERT_TRUE(bob->by_net_id(id));
  EXPECT_GT(Vec3::distance(bob->by_net_id(id)->transform().position(), seen_first), 5.0f) << "it flies on Bob's screen";
}

TEST_F(Shots, EveryRefusedFormOfAClientsShotFiresNothing) {
  GameObject& tank = *ann->own_tank();
  const Shot fair = fair_shot(tank);
  struct Case {
    const char* what;
    Shot shot;
    const char* line;
  };
  const Case cases[] = {
      {"far from its barrel", {fair.start + Vec3(0, 0, 30), fair.rotation, fair.push}, "m from its barrel"},
      {"behind another tank", {Vec3(50, 1, 50), fair.rotation, fair.push}, "m from its barrel"},
      {"a stronger push", {fair.start, fair.rotation, fair.push * 3}, "more than the tank's 1800"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    send(*ann, tank, c.shot);
    frames(3);
    EXPECT_EQ(shells_from("Ann"), 0);
    EXPECT_TRUE(log.has_error_containing("Refused a shot from Player Ann: ")) << c.line;
    EXPECT_TRUE(log.has_error_containing(c.line));
  }

  // Faster than the tank's cooldown: two shots in hand, then nothing until it has cooled.
  // (Shells fired from one spot meet and end each other: the server's tallies count them.)
  const MultiplayerShoot& on_server = *host().tank_of(ann->manager->local_connection())->get_component<MultiplayerShoot>();
  seconds(1);
  for (int i = 0; i < 6; ++i) send(*ann, tank, fair);
  frames(2);
  EXPECT_EQ(on_server.fired_shots(), 2);
  EXPECT_EQ(on_server.refused_shots(), 3 + 4);
  EXPECT_TRUE(log.has_error_containing("fired again within its cooldown"));
  seconds(0.35);
  send(*ann, tank, fair_shot(tank));
  frames(2);
  EXPECT_EQ(on_server.fired_shots(), 3) << "cooled down";
}

TEST_F(Shots, ATankThatDroveOnSinceItsLastPoseMayFireFromThereAtItsTopSpeed) {
  seconds(1.5);  // the clock well past the age of the poses below
  GameObject& on_server = *host().tank_of(ann->manager->local_connection());
  auto* shoot = on_server.get_component<MultiplayerShoot>();
  auto* pose = on_server.get_component<net::NetworkPose>();
  pose->max_speed = 30;
  Shot ahead = fair_shot(on_server);
  ahead.start = ahead.start + on_server.transform().forward() * 10;  // 13 m from the barrel
  auto fire_from_ahead = [&](double pose_age) {
    Engine::Scope scope(*host().eng);
    pose->accepted_time = host().eng->clock().unscaled_time() - pose_age;
    shoot->CmdShootR(ahead.start, ahead.rotation, ahead.push, "Ann", false);
  };
  fire_from_ahead(0);
  EXPECT_EQ(shoot->fired_shots(), 0) << "where the server has just seen it, 13 m is too far";
  fire_from_ahead(0.2);
  EXPECT_EQ(shoot->fired_shots(), 1) << "6 m more at 30 m/s for 0.2 s";
  fire_from_ahead(1);
  EXPECT_EQ(shoot->fired_shots(), 2) << "a pose long overdue counts for a quarter of a second";
  seconds(1);
  ahead.start = ahead.start + on_server.transform().forward() * 5;  // 18 m
  fire_from_ahead(1);
  EXPECT_EQ(shoot->fired_shots(), 2);
}

TEST_F(Shots, AClientMayOnlyShootFromItsOwnTank) {
  // Ann's machine has copies of Bob's tank and of a bot; commands on them are refused.
  const std::uint32_t bot = spawn_bot(7, {20, 0, 20});
  frames(5);
  GameObject* bobs_tank_at_ann = ann->tank_of(bob->manager->local_connection());
  ASSERT_TRUE(bobs_tank_at_ann);
  ASSERT_TRUE(ann->by_net_id(bot));
  log.clear();
  send(*ann, *bobs_tank_at_ann, fair_shot(*bobs_tank_at_ann), "Bob");
  send(*ann, *ann->by_net_id(bot), fair_shot(*ann->by_net_id(bot)), "Bot_7", true);
  frames(3);
  EXPECT_EQ(shells_from("Bob"), 0);
  EXPECT_EQ(shells_from("Bot_7"), 0);
  EXPECT_TRUE(log.has_error_containing("Command CmdShootR on Player Bob refused: connection"));
  EXPECT_TRUE(log.has_error_containing("Command CmdShootR on Player Bot_7 refused: connection"));
}

TEST_F(Shots, NoShellsOnceTheMatchHasEnded) {
  host().gc()->MstopAll = true;
  GameObject& tank = *ann->own_tank();
  send(*ann, tank, fair_shot(tank));
  frames(3);
  EXPECT_EQ(shells_from("Ann"), 0);
}

}  // namespace
