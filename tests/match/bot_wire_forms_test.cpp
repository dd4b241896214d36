// What a bot's replicated half and the shot spawner put on the wire: the bot's name and
// health in their initial and update forms, and both classes' calls under their
// identifiers with their arguments in order.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "engine/core/registry.h"
#include "engine/net/replication.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"
#include "match/enemy_multiplayer.h"
#include "match/multiplayer_shoot.h"
#include "support/engine_fixture.h"

namespace {

using game::EnemyMultiplayer;

class BotWireForms : public testing_support::EngineTest {
 protected:
  BotWireForms() {
    app::register_all_classes();
    engine::GameObject* o = make("Bot");
    o->set_active(false);  // not in a running match: nothing of it starts
    em = o->add_component<EnemyMultiplayer>();
    engine::net::clear_dirty(*em);
  }
  std::vector<std::uint8_t> form(bool initial, bool* wrote = nullptr) {
    engine::net::WireWriter w;
    const bool changed = engine::net::write_state(*em, w, initial);
    if (wrote) *wrote = changed;
    return {w.bytes().begin(), w.bytes().end()};
  }
  EnemyMultiplayer* em = nullptr;
};

TEST_F(BotWireForms, TheNameAndHealthInTheirInitialAndUpdateForms) {
  bool wrote = false;
  EXPECT_EQ(form(true, &wrote), (std::vector<std::uint8_t>{0, 100})) << "an empty name, then 100";
  EXPECT_TRUE(wrote);
  EXPECT_EQ(form(false, &wrote), (std::vector<std::uint8_t>{0}));
  EXPECT_FALSE(wrote);
  em->health = 90;
  EXPECT_EQ(form(false), (std::vector<std::uint8_t>{0x02, 90}));
  engine::net::clear_dirty(*em);
  em->Myname = std::string("Bot_3");
  em->health = 200;  // packed: two bytes
  EXPECT_EQ(form(false), (std::vector<std::uint8_t>{0x03, 5, 'B', 'o', 't', '_', '3', 0xC8, 0x01}));

  // Reading mirrors it: an update changes only what its mask names.
  const std::vector<std::uint8_t> update{0x02, 40};
  engine::net::WireReader r(update);
  ASSERT_TRUE(engine::net::read_state(*em, r, false));
  EXPECT_EQ(em->health.get(), 40);
  EXPECT_EQ(em->Myname.get(), "Bot_3");
  const std::vector<std::uint8_t> initial{2, 'B', '9', 70};
  engine::net::WireReader ri(initial);
  ASSERT_TRUE(engine::net::read_state(*em, ri, true));
  EXPECT_EQ(em->Myname.get(), "B9");
  EXPECT_EQ(em->health.get(), 70);
}

TEST_F(BotWireForms, CallsTravelUnderTheirIdentifiersWithTheirArgumentsInOrder) {
  const engine::ClassInfo* bot = engine::ClassRegistry::instance().find("EnemyMultiplayer");
  const engine::ClassInfo* shoot = engine::ClassRegistry::instance().find("MultiplayerShoot");
  ASSERT_TRUE(bot && shoot);
  const engine::OperationInfo* update = bot->remote_call(1694997996);
  const engine::OperationInfo* fire = shoot->remote_call(251202488);
  ASSERT_TRUE(update && fire);
  EXPECT_EQ(update->name, "RpcUpdateBotb");
  EXPECT_EQ(update->remote, engine::RemoteKind::ClientCall);
  EXPECT_EQ(fire->name, "CmdShootR");
  EXPECT_EQ(fire->remote, engine::RemoteKind::Command);
  EXPECT_TRUE(fire->requires_owner);
  EXPECT_EQ(update->channel, 0);
  EXPECT_EQ(fire->channel, 0);

  auto encode = [](const engine::OperationInfo& call, std::vector<engine::Value> args) {
    engine::net::WireWriter w;
    EXPECT_TRUE(engine::net::write_call_arguments(w, call, args)) << call.name;
    return std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().end());
  };
  // mode and health packed (-1 as its 32-bit pattern), then the name.
  EXPECT_EQ(encode(*update, {2, -1, std::string("none")}),
            (std::vector<std::uint8_t>{2, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 4, 'n', 'o', 'n', 'e'}));
  // Three floats, four floats, three floats, the name, one byte for the flag.
  const auto shot = encode(*fire, {engine::Vec3(1, 0, 0), engine::Quat::identity(), engine::Vec3(0, 0, 2),
                                   std::string("A"), true});
  EXPECT_EQ(shot, (std::vector<std::uint8_t>{0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0,                            //
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F,                //
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 'A', 1}));
}

}  // namespace
