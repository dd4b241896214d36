// Bots in a match of players: a client's real shot reaches a bot on the server and both
// the bot's health and the shooter's hits show on every peer; a bot's shell credits the bot;
// a bot's shot counts on the bot and on no player.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/net/network_manager.h"
#include "enemy/enemy.h"
#include "level/player.h"
#include "match/enemy_multiplayer.h"
#include "match_fixture.h"

namespace match_test {
namespace {

using game::Enemy;
using game::PlayerMultiplayer;

class BotsAmongPlayers : public MatchTest {
 protected:
  // A bot spawned by the server as the match controller does, held still (no decisions, no
  // fire) at `at`; its network id.
  std::uint32_t spawn_still_bot(MatchPeer& server, int number, engine::Vec3 at) {
    engine::Engine::Scope scope(server.eng());
    engine::TemplateRef t = server.eng().assets().load_template("templates/bot_tank.json");
    engine::GameObject* bot = server.eng().scene().instantiate(t->prototype(), at, engine::Quat::identity());
    const std::string name = "Bot_" + std::to_string(number);
    bot->set_name("Player " + name);
    EXPECT_TRUE(server.manager()->spawn(*bot));
    bot->get_component<Enemy>()->RecieveCommand(game::kBotNamed, 100, name);
    bot->get_component<game::EnemyMultiplayer>()->UpdateBot(game::kBotNamed, 100, name);
    frames(2);
    bot->get_component<Enemy>()->Active = false;
    return bot->get_component<engine::net::NetworkIdentity>()->net_id();
  }
  static Enemy* bot_on(MatchPeer& p, std::uint32_t id) {
    engine::GameObject* o = engine::net::network_objects(p.eng().scene()).find_object(id);
    return o ? o->get_component<Enemy>() : nullptr;
  }
};

TEST_F(BotsAmongPlayers, AClientsShellThatReachesABotCountsEverywhere) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  MatchPeer& b = join("Ben");
  PlayerMultiplayer* ann_on_host = h.named("Player Ann");
  const engine::Transform& tank = ann_on_host->transform();
  const std::uint32_t bot = spawn_still_bot(h, 5, tank.position() + tank.forward() * 15);
  run(0.3);
  {
    engine::Engine::Scope scope(a.eng());
    a.local()->PlayerScript->Shoot();
  }
  ASSERT_TRUE(run_until([&] { return bot_on(h, bot)->Health < 100; }, 2)) << "the shell never reached the bot";
  run(0.3);
  for (MatchPeer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p->options().username);
    EXPECT_EQ(bot_on(*p, bot)->Health, 90);
    EXPECT_EQ(p->named("Player Ann")->Shots.get(), 1);
    EXPECT_EQ(p->named("Player Ann")->Hits.get(), 1);
    EXPECT_EQ(p->named("Player Ann")->Kills.get(), 0);
  }
  EXPECT_EQ(ann_on_host->LocalHits, 1);
  EXPECT_EQ(bot_on(h, bot)->Deaths, 0);
}

TEST_F(BotsAmongPlayers, ABotsShotCountsOnTheBotAloneAndItsShellCreditsIt) {
  MatchPeer& h = host({.username = "Hal"});
  MatchPeer& a = join("Ann");
  const std::uint32_t bot = spawn_still_bot(h, 3, {0, 0.4f, 0});
  Enemy* e = bot_on(h, bot);
  e->Active = true;
  e->ShootCooldown = 1;
  {
    engine::Engine::Scope scope(h.eng());
    e->Shoot();
  }
  e->Active = false;
  run(0.3);
  EXPECT_EQ(e->Shots, 1);
  for (MatchPeer* p : {&h, &a})
    for (PlayerMultiplayer* pm : p->players()) EXPECT_EQ(pm->Shots.get(), 0) << pm->game_object().name();

  // Its shell reaching Ann's tank on the server: a hit for the bot.
  {
    engine::Engine::Scope scope(h.eng());
    engine::GameObject* shell = h.eng().scene().create_object("Bullet Bot_3");
    shell->set_tag("bullet");
    h.named("Player Ann")->PlayerScript->on_trigger_enter(*shell);
  }
  run(0.3);
  EXPECT_EQ(e->Hits, 1);
  EXPECT_EQ(a.local()->Health.get(), 90);
}

}  // namespace
}  // namespace match_test
