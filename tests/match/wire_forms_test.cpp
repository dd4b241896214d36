// What a networked player puts on the wire: its six replicated tallies in their initial
// and update forms, and its remote calls under their identifiers and argument encodings.
#include <gtest/gtest.h>

#include "app/game_app.h"
#include "engine/core/registry.h"
#include "engine/net/replication.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"
#include "match/player_multiplayer.h"
#include "support/engine_fixture.h"

namespace {

using game::PlayerMultiplayer;

// Holds one player component whose dirty bits start out clear, so an update form contains only
// what the test itself has changed.
class PlayerWireForms : public testing_support::EngineTest {
 protected:
  PlayerWireForms() {
    app::register_all_classes();
    // On an object that is not in a running match: nothing of it starts.
    engine::GameObject* o = make("Tank");
    o->set_active(false);
    pm = o->add_component<PlayerMultiplayer>();
    // Adding the component may leave variables marked as changed; clearing them gives each test an
    // empty mask to start from.
    engine::net::clear_dirty(*pm);
  }
  // Writes the current state and copies the bytes out before the local writer goes. The tests call
  // clear_dirty themselves between updates.
  std::vector<std::uint8_t> form(bool initial, bool* wrote = nullptr) {
    engine::net::WireWriter w;
    const bool changed = engine::net::write_state(*pm, w, initial);
    if (wrote) *wrote = changed;
    return {w.bytes().begin(), w.bytes().end()};
  }
  PlayerMultiplayer* pm = nullptr;
};

TEST_F(PlayerWireForms, InitialAndUpdateFormsCarryTheSixTalliesInOrder) {
  bool wrote = false;
  // The initial form has no mask, only the values in a fixed order: Health, Lives, Died, Shots,
  // Hits, Kills.
  EXPECT_EQ(form(true, &wrote), (std::vector<std::uint8_t>{100, 3, 0, 0, 0, 0}));
  EXPECT_TRUE(wrote);

  // Nothing raised: one packed 0, reported as no change. An unchanged value raises nothing.
  pm->Health = 100;
  EXPECT_EQ(form(false, &wrote), (std::vector<std::uint8_t>{0}));
  EXPECT_FALSE(wrote);

  pm->Kills = 1;
  // An update opens with a mask in which bit n stands for the nth tally, counted from 0. Kills is
  // the sixth, so 1 << 5 = 0x20, followed by its value.
  EXPECT_EQ(form(false, &wrote), (std::vector<std::uint8_t>{0x20, 1}));
  EXPECT_TRUE(wrote);
  engine::net::clear_dirty(*pm);
  pm->Hits = 2;
  pm->Kills = 2;
  // 0x10 for Hits and 0x20 for Kills make 0x30, and the values follow from the lowest bit up.
  EXPECT_EQ(form(false), (std::vector<std::uint8_t>{0x30, 2, 2}));
  engine::net::clear_dirty(*pm);
  pm->Health = 90;
  pm->Died = 1;
  pm->Shots = 200;  // packed: two bytes
  // Health 0x01, Died 0x04 and Shots 0x08 make 0x0D. Packing stores seven bits a byte, low ones
  // first, with the top bit meaning more follow: 200 is 72 + 128, so 0x48 | 0x80 = 0xC8, then 1.
  EXPECT_EQ(form(false), (std::vector<std::uint8_t>{0x0D, 90, 1, 0xC8, 0x01}));
}

TEST_F(PlayerWireForms, ReadingAnUpdateChangesOnlyTheVariablesItsMaskNames) {
  const std::vector<std::uint8_t> update{0x30, 5, 6};
  engine::net::WireReader r(update);
  ASSERT_TRUE(engine::net::read_state(*pm, r, false));
  EXPECT_EQ(pm->Hits.get(), 5);
  EXPECT_EQ(pm->Kills.get(), 6);
  EXPECT_EQ(pm->Health.get(), 100);
  EXPECT_EQ(pm->Lives.get(), 3);

  // An empty mask is a valid update: reading it succeeds and leaves every tally as it was.
  const std::vector<std::uint8_t> nothing{0};
  engine::net::WireReader r0(nothing);
  ASSERT_TRUE(engine::net::read_state(*pm, r0, false));
  EXPECT_EQ(pm->Hits.get(), 5);

  // Read as an initial form, the first byte is Health itself and not a mask, so all six values
  // must be there.
  const std::vector<std::uint8_t> initial{40, 3, 1, 7, 5, 2};
  engine::net::WireReader ri(initial);
  ASSERT_TRUE(engine::net::read_state(*pm, ri, true));
  EXPECT_EQ(pm->Health.get(), 40);
  EXPECT_EQ(pm->Shots.get(), 7);
  EXPECT_EQ(pm->Kills.get(), 2);
}

// Both the position and the identifier are checked, so reordering, renaming or adding a remote
// call fails here until the table is changed to match.
TEST_F(PlayerWireForms, CallsAreRegisteredUnderTheirIdentifiersInTableOrder) {
  const engine::ClassInfo& info = pm->class_info();
  EXPECT_EQ(info.name(), "PlayerMultiplayer");
  const std::vector<std::pair<std::string, std::int32_t>> table{
      {"CmdLeave", -1189166498},       {"Cmdtext", -175715194},       {"CmdStatsIn", 2019248139},
      {"CmdUpdateCostume", -1135452802}, {"RpcUpdateServerEnd", -1454967776}, {"RpcEnd", 843185836},
      {"Rpctextb", -1404070266},       {"RpcRemove", -1550228205},    {"RpcUpdateCostume", 1450943848},
      {"RpcExplode", 1081548338},      {"RpcJustExplode", 1393790758}, {"RpcStatusUpdate", -697811798}};
  // Must stop the test on a mismatch, as the loop indexes both lists by the table's size.
  ASSERT_EQ(info.remote_calls().size(), table.size());
  for (std::size_t i = 0; i < table.size(); ++i) {
    const engine::OperationInfo* call = info.remote_calls()[i];
    EXPECT_EQ(call->name, table[i].first);
    EXPECT_EQ(call->remote_id, table[i].second) << call->name;
    // Console lines travel in their own stream, the status only needs its newest.
    const int stream = call->name == "Cmdtext" || call->name == "Rpctextb" ? engine::call_channel::kConsole
                       : call->name == "RpcStatusUpdate"                   ? engine::call_channel::kLatest
                                                                           : engine::call_channel::kCalls;
    EXPECT_EQ(call->channel, stream) << call->name;
    // The first four entries are the commands, the rest are calls to clients; a new command placed
    // elsewhere in the table would break this split.
    EXPECT_EQ(call->remote, i < 4 ? engine::RemoteKind::Command : engine::RemoteKind::ClientCall) << call->name;
  }
}

TEST_F(PlayerWireForms, ArgumentsTravelInTheirEncodings) {
  const engine::ClassInfo& info = pm->class_info();
  // Encodes the arguments alone, without the call's identifier. The name has to be a registered
  // operation, because the lookup is dereferenced at once.
  auto encode = [&](const char* call, std::vector<engine::Value> args) {
    engine::net::WireWriter w;
    EXPECT_TRUE(engine::net::write_call_arguments(w, *info.operation(call), args)) << call;
    return std::vector<std::uint8_t>(w.bytes().begin(), w.bytes().end());
  };
  // int array: 16-bit count then packed ints (-1 as its 32-bit pattern); string array: count then strings.
  const auto status = encode("RpcStatusUpdate", {engine::FieldTraits<std::vector<int>>::to_value({-1, 40}),
                                                  engine::FieldTraits<std::vector<std::string>>::to_value({"Player A", "B"}),
                                                  3, 8, 4, 7});
  // Counts are low byte first, so 2, 0 is two elements. As 32 set bits, -1 takes five packed
  // bytes: four carry seven bits each and the last the remaining four, 0x0F. Each string has its
  // length in front, here 8 and 1, and the four closing ints fit one byte each.
  EXPECT_EQ(status, (std::vector<std::uint8_t>{2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 40, 2, 0, 8, 'P', 'l', 'a', 'y', 'e', 'r',
                                               ' ', 'A', 1, 'B', 3, 8, 4, 7}));
  // Read back, -1 is -1 and the lengths hold; empty arrays arrive empty.
  std::vector<engine::Value> back;
  engine::net::WireReader r(status);
  ASSERT_TRUE(engine::net::read_call_arguments(r, *info.operation("RpcStatusUpdate"), nullptr, back));
  std::vector<int> latencies;
  ASSERT_TRUE(engine::FieldTraits<std::vector<int>>::from_value(back[0], latencies));
  EXPECT_EQ(latencies, (std::vector<int>{-1, 40}));
  const auto empty_end = encode("RpcEnd", {engine::FieldTraits<std::vector<std::string>>::to_value({}),
                                           engine::FieldTraits<std::vector<int>>::to_value({}),
                                           engine::FieldTraits<std::vector<int>>::to_value({}),
                                           engine::FieldTraits<std::vector<int>>::to_value({}),
                                           engine::FieldTraits<std::vector<int>>::to_value({}),
                                           engine::FieldTraits<std::vector<int>>::to_value({}), 2});
  // Six empty arrays leave only their two-byte counts, twelve zeros in all, before the final int
  // 2.
  EXPECT_EQ(empty_end, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  // Colour: four 32-bit floats, red, green, blue, alpha.
  const auto costume = encode("CmdUpdateCostume", {std::string("Al"), engine::Color(1, 0, 0, 1)});
  // The name's length and letters take three bytes. A float 1 is 0x3F800000, sent low byte first
  // as 0, 0, 0x80, 0x3F, so red and alpha show that pattern with eight zero bytes for green and
  // blue between them.
  EXPECT_EQ(costume, (std::vector<std::uint8_t>{2, 'A', 'l', 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F}));
}

}  // namespace
