// Bots across the network: the name and health every peer shows, a hit, an elimination
// and a fall with what they credit and announce, the respawn, what a late joiner sees, and
// the bot's shots on a host and on a server without a client of its own.
#include <algorithm>

#include "bot_match_fixture.h"
#include "engine/render/particle_effect.h"
#include "engine/render/text_mesh.h"
#include "level/shot_credit.h"

using namespace engine;
using namespace engine::net;
using bot_match::BotMatchTest;
using bot_match::Peer;
using game::Enemy;
using game::EnemyMultiplayer;

namespace {

// Each test starts a host, joins clients, spawns bots on the host and then looks up the same bot
// on each peer by its network id. A call into a peer's objects runs inside an Engine::Scope for
// that peer's engine. Frames must pass between a change on the host and a check on a client,
// because the values travel over the network.
class Bots : public BotMatchTest {
 protected:
  // The bot itself must already exist on the peer. A missing tag comes back as "(no tag)", so it
  // fails as a readable text mismatch instead of a null dereference.
  static std::string tag_text(Peer& p, std::uint32_t bot) {
    GameObject* tag = p.by_net_id(bot)->find_child("NameTag");
    return tag ? tag->get_component<TextMesh>()->text : "(no tag)";
  }
  static bool exploding(Peer& p, std::uint32_t bot) {
    return p.by_net_id(bot)->get_component<ParticleEffect>()->is_playing();
  }
  // A shell fired by `shooter` touching the bot on the server.
  void hit(std::uint32_t bot, const std::string& shooter) {
    Engine::Scope scope(*host().eng);
    GameObject* shell = host().eng->scene().instantiate(
        host().eng->assets().load_template("templates/network_shell.json")->prototype(),
        host().by_net_id(bot)->transform().position() + Vec3(0, 1, 0), Quat::identity());
    // The shooter is known only by the second word of the shell's name, "Bullet Bot_2" giving
    // Bot_2, so the name has to be set before the shell touches the bot.
    shell->set_name("Bullet " + shooter);
    // The trigger handler is called directly, so the hit lands within this call and depends on no
    // flight or collision step.
    host().on<Enemy>(bot)->on_trigger_enter(*shell);
  }
};

TEST_F(Bots, EveryPeerShowsTheNameAndHealthAndAHitWithItsExplosion) {
  Peer& h = start_host();
  Peer& a = join();
  Peer& b = join();
  const std::uint32_t bot = spawn_bot(5, {10, 0, 10});
  frames(10);
  for (Peer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p == &h ? "host" : "client");
    ASSERT_TRUE(p->by_net_id(bot));
    EXPECT_EQ(p->by_net_id(bot)->name(), "Player Bot_5");
    EXPECT_EQ(tag_text(*p, bot), "Bot_5");
    EXPECT_EQ(p->on<EnemyMultiplayer>(bot)->Myname.get(), "Bot_5");
    EXPECT_EQ(p->on<Enemy>(bot)->Health, 100);
    EXPECT_FALSE(exploding(*p, bot)) << "naming shows no effect";
  }
  EXPECT_TRUE(h.on<Enemy>(bot)->isServer);
  EXPECT_FALSE(a.on<Enemy>(bot)->isServer);
  EXPECT_TRUE(log.has_info_containing("Bot_5 Has joined the game"));

  // A bot with 20 health hit once shows 10, and its explosion, everywhere.
  h.on<Enemy>(bot)->Health = 20;
  // A hit takes 10, so starting from 20 leaves the bot alive at 10. Starting from 10 it would be
  // eliminated instead.
  hit(bot, "Nobody");
  frames(3);
  for (Peer* p : {&h, &a, &b}) {
    SCOPED_TRACE(p == &h ? "host" : "client");
    EXPECT_EQ(p->on<Enemy>(bot)->Health, 10);
    EXPECT_EQ(p->on<EnemyMultiplayer>(bot)->health.get(), 10);
    EXPECT_TRUE(exploding(*p, bot));
    // The bar's x scale is the health divided by 30.1, so 10 health gives about 0.332.
    EXPECT_NEAR(p->by_net_id(bot)->find_child("HealthBar")->transform().local_scale().x, 10 / 30.1, 1e-5);
  }
  EXPECT_EQ(h.count_named("Bullet Nobody"), 0) << "the bot took the shell away";
  EXPECT_TRUE(h.on<Enemy>(bot)->Dying) << "immune for a moment";
  seconds(0.2);
  EXPECT_FALSE(h.on<Enemy>(bot)->Dying);

  // "none" renames nothing anywhere.
  {
    Engine::Scope scope(*h.eng);
    // The health is repeated unchanged, so the name is the only thing this call could alter.
    h.on<EnemyMultiplayer>(bot)->UpdateBot(game::kBotNamed, 10, "none");
  }
  frames(3);
  for (Peer* p : {&h, &a, &b}) {
    EXPECT_EQ(p->by_net_id(bot)->name(), "Player Bot_5");
    EXPECT_EQ(tag_text(*p, bot), "Bot_5");
    EXPECT_EQ(p->on<EnemyMultiplayer>(bot)->Myname.get(), "Bot_5");
  }

  // A client cannot tell the others of a bot: it only logs, and keeps the values itself.
  log.clear();
  {
    Engine::Scope scope(*a.eng);
    // The call changes a's own copy before the send is refused, which is why 50 shows up on a
    // while the host stays at 10 and b keeps the old name.
    a.on<EnemyMultiplayer>(bot)->UpdateBot(game::kBotHit, 50, "Bot_9");
  }
  frames(3);
  EXPECT_TRUE(log.has_error_containing("RPC Function RpcUpdateBotb called on client."));
  EXPECT_EQ(a.on<EnemyMultiplayer>(bot)->health.get(), 50);
  EXPECT_EQ(h.on<Enemy>(bot)->Health, 10);
  EXPECT_EQ(b.by_net_id(bot)->name(), "Player Bot_5");
}

TEST_F(Bots, ALateJoinerSeesTheCurrentNameAndHealthAndNoOldEffects) {
  Peer& h = start_host();
  const std::uint32_t bot = spawn_bot(3, {10, 0, 10});
  frames(3);
  hit(bot, "Nobody");
  frames(3);
  EXPECT_TRUE(exploding(h, bot));
  // Without this wait, an explosion seen by the late joiner could be one that is still running
  // rather than an old one played again.
  seconds(3);  // the explosion has burnt out on the host

  Peer& late = join();
  frames(5);
  ASSERT_TRUE(late.by_net_id(bot));
  // 100 less one hit of 10. The joiner receives the current values, not the past calls that played
  // the effect.
  EXPECT_EQ(late.on<Enemy>(bot)->Health, 90);
  EXPECT_EQ(tag_text(late, bot), "Bot_3");
  EXPECT_EQ(late.by_net_id(bot)->name(), "Player Bot_3");
  EXPECT_FALSE(exploding(late, bot));
}

TEST_F(Bots, AnEliminationCreditsTheShooterAnnouncesItAndTheBotComesBackAtASpawnPoint) {
  Peer& h = start_host();
  Peer& a = join();
  const std::uint32_t victim = spawn_bot(5, {10, 0, 10});
  const std::uint32_t shooter = spawn_bot(2, {-10, 0, -10});
  frames(5);
  Enemy* v = h.on<Enemy>(victim);
  Enemy* s = h.on<Enemy>(shooter);
  // One hit now takes the health to exactly 0, the boundary between surviving and being
  // eliminated.
  v->Health = 10;
  hit(victim, "Bot_2");
  frames(2);
  EXPECT_EQ(v->Health, 0) << "eliminated, not left alive at 0";
  EXPECT_EQ(v->Deaths, 1);
  EXPECT_FALSE(v->Active);
  EXPECT_EQ(s->Hits, 1);
  EXPECT_EQ(s->Kills, 1);
  EXPECT_TRUE(log.has_info_containing("Bot_2 eliminated Bot_5"));
  EXPECT_EQ(a.on<Enemy>(victim)->Health, 0);

  // The bot is down for about two seconds after an elimination, longer than after a fall.
  seconds(2.2);
  EXPECT_TRUE(v->Active);
  EXPECT_FALSE(v->Dying);
  EXPECT_EQ(v->Health, 100);
  const Vec3 at = h.by_net_id(victim)->transform().position();
  // Absolute values let any of the four corners at plus or minus 60 pass, with 1.5 of slack on
  // each axis.
  EXPECT_NEAR(std::fabs(at.x), 60, 1.5f) << "at a spawn point";
  EXPECT_NEAR(std::fabs(at.z), 60, 1.5f);
  frames(3);
  EXPECT_EQ(a.on<Enemy>(victim)->Health, 100);

  // A shell with no shooter to be found still does its damage, crediting no one.
  hit(victim, "Gone");
  frames(2);
  EXPECT_EQ(v->Health, 90);
  // Still the one hit from the elimination, so the unknown shooter's shell was not credited to the
  // last known one.
  EXPECT_EQ(s->Hits, 1);
}

TEST_F(Bots, ABotThatFallsOffTheMapAnnouncesItAndComesBackASecondLater) {
  Peer& h = start_host();
  const std::uint32_t bot = spawn_bot(4, {10, 0, 10});
  frames(5);
  Enemy* e = h.on<Enemy>(bot);
  {
    Engine::Scope scope(*h.eng);
    // The agent is switched off first so that it cannot hold the bot on the navigation mesh while
    // it is put 20 below the map.
    h.by_net_id(bot)->get_component<NavMeshAgent>()->set_enabled(false);
    h.by_net_id(bot)->transform().set_position({10, -20, 10});
  }
  frames(2);
  EXPECT_TRUE(log.has_info_containing("Bot_4 fell over"));
  EXPECT_EQ(e->Health, 0);
  EXPECT_EQ(e->Deaths, 0) << "only shells count deaths";
  EXPECT_TRUE(exploding(h, bot));
  {
    Engine::Scope scope(*h.eng);
    // The agent has to be back on before the respawn, or the returned bot could not navigate.
    h.by_net_id(bot)->get_component<NavMeshAgent>()->set_enabled(true);
  }
  seconds(1.1);
  EXPECT_EQ(e->Health, 100);
  EXPECT_TRUE(e->Active);
  EXPECT_GT(h.by_net_id(bot)->transform().position().y, -1.0f);
}

TEST_F(Bots, ABotsShotOnTheHostIsAShellNamedAfterItOnEveryPeer) {
  Peer& h = start_host();
  Peer& a = join();
  Peer& b = join();
  const std::uint32_t bot = spawn_bot(5, {10, 0, 10});
  frames(5);
  Enemy* e = h.on<Enemy>(bot);
  e->Active = true;
  e->ShootCooldown = 1;  // ready to fire
  {
    Engine::Scope scope(*h.eng);
    e->Shoot();
  }
  EXPECT_EQ(h.count_named("Bullet Bot_5"), 1) << "the command ran at once on the host";
  EXPECT_EQ(e->Shots, 1);
  frames(3);
  // Exactly one on each client: the shell arrives, and arrives once.
  for (Peer* p : {&a, &b}) EXPECT_EQ(p->count_named("Bullet Bot_5"), 1);
}

TEST_F(Bots, OnAServerWithoutAClientOfItsOwnABotsShotIsOnlyLogged) {
  Peer& server = start_host(/*with_client=*/false);
  Peer& a = join();
  const std::uint32_t bot = spawn_bot(5, {10, 0, 10});
  frames(5);
  Enemy* e = server.on<Enemy>(bot);
  // The bot does run with server authority here, so the missing shell comes from the lack of a
  // local client to issue the command.
  ASSERT_TRUE(e->isServer);
  e->Active = true;
  e->ShootCooldown = 1;
  // Emptied so that the error found below can only come from this shot.
  log.clear();
  {
    Engine::Scope scope(*server.eng);
    e->Shoot();
  }
  frames(3);
  EXPECT_TRUE(log.has_error_containing("Command function CmdShootR called on server."));
  EXPECT_EQ(server.count_named("Bullet Bot_5"), 0);
  EXPECT_EQ(a.count_named("Bullet Bot_5"), 0);
}

// Words are split at spaces, so a name containing a space keeps only its first part. A trailing
// space and a missing second word both give an empty name.
TEST(ParticipantNames, AreTheSecondWordOfAnObjectsName) {
  EXPECT_EQ(game::participant_name("Player Bot_5"), "Bot_5");
  EXPECT_EQ(game::participant_name("Bullet Ann"), "Ann");
  EXPECT_EQ(game::participant_name("Bullet Ann Lee"), "Ann");
  EXPECT_EQ(game::participant_name("Bullet "), "");
  EXPECT_EQ(game::participant_name("Bullet"), "");
}

}  // namespace

namespace {

// The server's decisions for one bot against stand-in participants: plain objects in the
// level controller's player list.
class BotDecisions : public Bots {
 protected:
  void SetUp() override {
    start_host();
    id = spawn_bot(1, {0, 0, 0});
    frames(3);
    bot = host().on<Enemy>(id);
    bot->agent->set_is_stopped(true);  // stands where it is, so that distances stay exact
    frames(1);
  }
  // A participant `d` from the bot along x (exactly, in the bot's own arithmetic).
  GameObject* participant_at(float d) {
    Engine::Scope scope(*host().eng);
    const Vec3 here = bot->transform().position();
    // Adding d can round, and a distance a hair under 8 would fall into the closer band. The loops
    // move x one representable float at a time, first up until the distance is not below d, then
    // down until it is not above it.
    Vec3 there = here + Vec3(d, 0, 0);
    while (Vec3::distance(there, here) < d) there.x = std::nextafter(there.x, 1e9f);
    while (Vec3::distance(there, here) > d) there.x = std::nextafter(there.x, -1e9f);
    GameObject* o = host().scene().create_object("Stand-in");
    o->transform().set_position(there);
    // The bot finds participants through this list, so an object that is merely in the scene would
    // not count.
    host().gc()->Players.emplace_back(o);
    return o;
  }
  // The next decision, from a clean slate.
  void decide_now() {
    bot->Status = "none";
    bot->target = bot->wayPoint = Vec3::zero();
    // With no delay left the bot decides in the very next frame. That decision sets a new delay,
    // which the tests read straight afterwards.
    bot->delay = 0;
    frames(1);
  }

  std::uint32_t id = 0;
  Enemy* bot = nullptr;
};

TEST_F(BotDecisions, TheNearestOtherParticipantsDistanceChoosesTheDecision) {
  decide_now();
  EXPECT_EQ(bot->Status, "none") << "alone, a bot takes no decision";
  EXPECT_FLOAT_EQ(bot->delay, 0.7f);

  struct Case {
    float distance;
    std::vector<std::string> decisions;  // what the chance rolls may give
  };
  // The distances sit on either side of each limit, showing that a limit belongs to the farther
  // band: 7.9 backs up while 8 does not, and 39.9 differs from 40.
  const Case cases[] = {
      {7.9f, {"re backing up"}},
      {8, {"getting closer to nearest player", "running away"}},
      {39.9f, {"getting closer to nearest player", "running away"}},
      {40, {"going to to nearest player"}},
      {59.9f, {"going to to nearest player"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    GameObject* other = participant_at(c.distance);
    decide_now();
    EXPECT_NE(std::find(c.decisions.begin(), c.decisions.end(), bot->Status), c.decisions.end()) << bot->Status;
    Engine::Scope scope(*host().eng);
    destroy(other);
    frames(1);
  }

  // At 60 a random participant: the other one, or the bot itself, which is no target.
  participant_at(60);
  decide_now();
  // The pick is random, so both outcomes are accepted and each is checked for what it leaves
  // behind. A bot that picked itself keeps the zero target set by decide_now.
  if (bot->Status == "fail") {
    EXPECT_EQ(bot->target, Vec3::zero());
  } else {
    EXPECT_EQ(bot->Status.rfind("going to random player, distance:60", 0), 0u) << bot->Status;
    EXPECT_FLOAT_EQ(bot->delay, 4);
  }
}

TEST_F(BotDecisions, BackingUpPicksAPointFarAwayAndDrivesThereForThreeSeconds) {
  participant_at(5);
  decide_now();
  ASSERT_EQ(bot->Status, "re backing up");
  const Vec3 here = bot->transform().position();
  EXPECT_LE(std::fabs(bot->wayPoint.x - here.x), 60.0f);
  EXPECT_LE(std::fabs(bot->wayPoint.z - here.z), 60.0f);
  // The bot drives to its wayPoint here, so target keeps its cleared value.
  EXPECT_EQ(bot->target, Vec3::zero());
  EXPECT_FLOAT_EQ(bot->delay, 3);
  EXPECT_FLOAT_EQ(bot->agent->speed(), 15);
}

TEST_F(BotDecisions, OnceTheMatchIsOverABotDecidesNothingAndFiresNothing) {
  participant_at(5);
  host().gc()->MstopAll = true;
  // A participant at 5 would normally make the bot back up, and a running physics step would
  // change this cooldown. Both staying put shows that both paths stop.
  bot->ShootCooldown = 3;
  decide_now();
  frames(5);
  EXPECT_EQ(bot->Status, "none");
  EXPECT_EQ(bot->ShootCooldown, 3) << "its physics step stops at once";
}

TEST_F(BotDecisions, ABotTurningToATargetThatVanishesHasLostIt) {
  GameObject* other = participant_at(20);
  bot->Status = "turning to hit player";
  bot->CurrentTarget = other;
  // A long delay keeps an ordinary decision from replacing the status that was set by hand.
  bot->delay = 5;
  frames(1);
  EXPECT_EQ(bot->Status, "turning to hit player");
  {
    Engine::Scope scope(*host().eng);
    destroy(other);
  }
  frames(2);
  EXPECT_EQ(bot->Status, "lost player");
}

TEST_F(BotDecisions, ABotFiresAtATankStraightAheadOfItsBarrel) {
  GameObject* target = nullptr;
  {
    Engine::Scope scope(*host().eng);
    target = host().scene().create_object("Player Target");
    target->set_tag("Player");
    // Level with the barrel and 25 ahead along z, the way the newly spawned bot faces, so it needs
    // no turning before it can fire.
    target->transform().set_position(bot->barrel->transform().position() + Vec3(0, 0, 25));
    target->add_component<BoxCollider>()->set_size({3, 3, 3});
    host().gc()->Players.emplace_back(target);
  }
  bot->ShootCooldown = 0;
  // Three steps pass without a shot although the cooldown is 0, and the single frame after them
  // brings the fourth.
  frames(3);
  EXPECT_EQ(bot->Shots, 0) << "a first sighting fires on the fourth step";
  frames(1);
  EXPECT_EQ(bot->Shots, 1);
  EXPECT_EQ(host().count_named("Bullet Bot_1"), 1);
}

}  // namespace
