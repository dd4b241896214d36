// Network identities, replicated fields, remote calls and their wire forms; objects that
// live across scene switches and held scene loads.
#include <gtest/gtest.h>

#include <array>

#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/register_net.h"
#include "engine/net/replication.h"
#include "support/engine_fixture.h"
#include "engine/core/test_classes.h"

using namespace engine;
using namespace engine::net;
using core_test::Recorder;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so expectations can compare them with plain byte lists while the writer
// goes on being used.
Bytes bytes_of(const WireWriter& w) { return Bytes(w.bytes().begin(), w.bytes().end()); }

// A networked tally like a player's: six replicated counters, two calls.
class Tally : public Behaviour {
 public:
  // The starting values matter to the tests: 100, 3 and four zeros are what an initial form holds
  // for a Tally nobody has touched, and writing 100 to a fresh Health counts as no change.
  Replicated<int> Health{100}, Lives{3}, Died{0}, Shots{0}, Hits{0}, Kills{0};
  // These plain members only record what the last call delivered. They are not registered as
  // replicated, so they never appear in a state form.
  std::vector<std::string> last_names;
  std::vector<int> last_latencies;
  int last_players = 0;
  std::string last_text;
  Handle<GameObject> last_target;

  void Cmdtext(std::string text) { last_text = std::move(text); }
  void RpcStatusUpdate(std::vector<int> connection, std::vector<std::string> names, int players) {
    last_latencies = std::move(connection);
    last_names = std::move(names);
    last_players = players;
  }
  void RpcAim(Handle<GameObject> target) { last_target = target; }

  // The order of the replicated() calls fixes both the dirty bits and the order on the wire:
  // Health 0x01, Lives 0x02, Died 0x04, Shots 0x08, Hits 0x10, Kills 0x20. Reordering them breaks
  // each byte list below. Two calls are given explicit ids; RpcAim has none and gets one derived
  // from the class and method names.
  static void describe(ClassBuilder<Tally>& c) {
    c.replicated("Health", &Tally::Health)
        .replicated("Lives", &Tally::Lives)
        .replicated("Died", &Tally::Died)
        .replicated("Shots", &Tally::Shots)
        .replicated("Hits", &Tally::Hits)
        .replicated("Kills", &Tally::Kills)
        .command("Cmdtext", &Tally::Cmdtext, {.id = -175715194})
        .client_call("RpcStatusUpdate", &Tally::RpcStatusUpdate, {.id = -697811798, .channel = 0})
        .client_call("RpcAim", &Tally::RpcAim, {.channel = 1});
  }
};

// A networked behaviour with a name and a reference among its replicated fields.
class Tag : public Behaviour {
 public:
  Replicated<std::string> Myname;
  Replicated<Handle<GameObject>> Target;
  static void describe(ClassBuilder<Tag>& c) { c.replicated("Myname", &Tag::Myname).replicated("Target", &Tag::Target); }
};

// A networked behaviour that follows another one's component.
class Escort : public Behaviour {
 public:
  Replicated<Handle<Tag>> Leader;
  Tag* followed = nullptr;
  // Takes a raw Tag pointer, so that invoking the call with a decoded argument shows that a
  // network id has been turned into that object's component.
  void CmdFollow(Tag* leader) { followed = leader; }
  static void describe(ClassBuilder<Escort>& c) {
    c.replicated("Leader", &Escort::Leader).command("CmdFollow", &Escort::CmdFollow);
  }
};

// The fixture's constructor runs this for each test, while the registry is one shared instance.
// The find() checks keep a class from being added a second time.
void register_networking_test_classes() {
  core_test::register_test_classes();
  register_net_classes();
  auto& r = ClassRegistry::instance();
  if (!r.find("Tally")) r.add<Tally>("Tally");
  if (!r.find("Tag")) r.add<Tag>("Tag");
  if (!r.find("Escort")) r.add<Escort>("Escort");
}

class Networking : public testing_support::EngineTest {
 protected:
  Networking() { register_networking_test_classes(); }

  // Makes an object with an identity and a chosen id in the current scene. The result of
  // set_net_id is dropped, so the caller must pick an id that is still free; a taken one would
  // leave the object at id 0.
  GameObject* networked(const std::string& name, std::uint32_t id) {
    GameObject* o = make(name);
    o->add_component<NetworkIdentity>()->set_net_id(id);
    return o;
  }
};

// ---- the wire ------------------------------------------------------------------------

TEST(Wire, PackedIntegersTakeOneToFiveBytesAndSignedValuesRoundTrip) {
  // Each byte carries seven bits, lowest first, and its top bit says that more follow. 300 gives
  // 0x2C with the top bit set, 0xAC, then 300 >> 7 = 2. Signed values are packed as their unsigned
  // 32-bit pattern, so -1 takes four full bytes plus 0x0F for the last four bits, and negative
  // numbers always need five bytes.
  const struct {
    std::int64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {0x20, {0x20}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {-1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {INT32_MIN, {0x80, 0x80, 0x80, 0x80, 0x08}},
  };
  for (const auto& c : cases) {
    WireWriter w;
    w.write_packed_i32(std::int32_t(c.value));
    EXPECT_EQ(bytes_of(w), c.bytes) << c.value;
    WireReader r(w.bytes());
    // Starts at 7, which is none of the case values, so a read that reported success without
    // storing anything would be noticed.
    std::int32_t back = 7;
    EXPECT_TRUE(r.read_packed_i32(back));
    EXPECT_EQ(back, c.value);
    EXPECT_TRUE(r.at_end());
  }
}

TEST(Wire, MalformedInputFailsTheReaderForGood) {
  // In the six-byte case the fifth byte still announces another one. In the 0x1F case the length
  // is right, but the fifth byte may only add four bits (28 + 4 = 32) and 0x1F has a fifth one
  // set. The string announces five characters and has two.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"integer cut short", {0x80, 0x80}},
      {"integer of six bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"integer above 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}},
      {"string longer than the message", {0x05, 'a', 'b'}},
  };
  for (const auto& c : cases) {
    WireReader r(c.bytes);
    std::string s;
    std::uint32_t v = 0;
    // The description also picks the read function: a case whose text starts with "string" is read
    // as a string, the others as an unsigned integer. New cases must follow that wording.
    const bool read = std::string(c.what).starts_with("string") ? r.read_string(s) : r.read_packed_u32(v);
    EXPECT_FALSE(read) << c.what;
    EXPECT_FALSE(r.ok());
    std::uint8_t later = 0;
    EXPECT_FALSE(r.read_u8(later)) << "a failed reader stays failed";
  }
  // A non-finite float is refused; so is a bool byte other than 0 or 1.
  WireWriter w;
  // The writer accepts the NaN; it is the reader that refuses it.
  w.write_f32(std::numeric_limits<float>::quiet_NaN());
  w.write_u8(2);
  WireReader nan(w.bytes());
  float f = 1;
  EXPECT_FALSE(nan.read_f32(f));
  const Bytes two{2};
  // A failed reader stays failed, so the bool check needs a reader of its own; with the one above
  // it would fail whatever the byte was.
  WireReader b(two);
  bool flag = true;
  EXPECT_FALSE(b.read_bool(flag));
}

TEST(Wire, StringsColoursAndRotations) {
  WireWriter w;
  w.write_string("Player Tank1");
  w.write_string("");
  // 0.75 * 255 is 191.25, so the exact comparison below would fail if channels were squeezed into
  // single bytes.
  w.write_color(Color(0.25f, 0.5f, 0.75f, 1));
  // Not of unit length on purpose of the check: w must come back as 0.5, whereas a normalised
  // rotation would give about 0.707.
  w.write_quat(Quat(0, 0.5f, 0, 0.5f));
  WireReader r(w.bytes());
  // Both start non-empty, so the empty string read into b has to replace what was there.
  std::string a = "x", b = "x";
  Color c;
  Quat q;
  ASSERT_TRUE(r.read_string(a) && r.read_string(b) && r.read_color(c) && r.read_quat(q));
  EXPECT_EQ(a, "Player Tank1");
  EXPECT_EQ(b, "");
  EXPECT_EQ(c.b, 0.75f);
  EXPECT_EQ(q.w, 0.5f);
  EXPECT_TRUE(r.at_end());
}

// ---- replicated state ------------------------------------------------------------------

TEST_F(Networking, ReplicatedFieldsHaveBitsInDeclarationOrderAndCallsTheirMetadata) {
  const ClassInfo& info = *ClassRegistry::instance().info_of<Tally>();
  ASSERT_EQ(info.replicated_fields().size(), 6u);
  EXPECT_EQ(info.replicated_fields()[0]->name, "Health");
  EXPECT_EQ(info.replicated_fields()[0]->dirty_bit, 0x01u);
  EXPECT_EQ(info.replicated_fields()[5]->name, "Kills");
  // The bit is 1 shifted by the field's index: the sixth field has index 5, and 1 << 5 is 0x20.
  EXPECT_EQ(info.replicated_fields()[5]->dirty_bit, 0x20u);

  const OperationInfo* cmd = info.remote_call(-175715194);
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->name, "Cmdtext");
  EXPECT_EQ(cmd->remote, RemoteKind::Command);
  // Tally's description sets only an id for this command, so requiring the owner is what a command
  // gets by default.
  EXPECT_TRUE(cmd->requires_owner);
  const OperationInfo* aim = info.operation("RpcAim");
  EXPECT_EQ(aim->remote, RemoteKind::ClientCall);
  EXPECT_EQ(aim->channel, 1);
  // With no explicit id, both ends must derive the same one from the two names, so renaming the
  // class or the method changes the id on the wire.
  EXPECT_EQ(aim->remote_id, remote_call_id("Tally", "RpcAim"));
  EXPECT_EQ(info.remote_call(aim->remote_id), aim);
  EXPECT_TRUE(info.networked());
  EXPECT_FALSE(ClassRegistry::instance().info_of<Recorder>()->networked());
}

TEST_F(Networking, UpdateFormsCarryTheMaskThenTheChangedFieldsInOrder) {
  auto* t = make("Player A")->add_component<Tally>();
  // An unchanged write raises nothing: the update is one packed 0 and reports no change.
  t->Health = 100;
  EXPECT_EQ(dirty_mask(*t), 0u);
  WireWriter none;
  EXPECT_FALSE(write_state(*t, none, false));
  EXPECT_EQ(bytes_of(none), Bytes{0x00});

  // One changed field takes two bytes here: the mask 0x20 for Kills, then its value 1.
  t->Kills = 1;
  WireWriter kills;
  EXPECT_TRUE(write_state(*t, kills, false));
  EXPECT_EQ(bytes_of(kills), (Bytes{0x20, 0x01}));

  // Writing does not clear the dirty bits, so Kills is still pending and the mask becomes 0x10 |
  // 0x20 = 0x30. The values follow declaration order, not the order of assignment: Hits (3) comes
  // before Kills (1).
  t->Hits = 3;
  WireWriter both;
  EXPECT_TRUE(write_state(*t, both, false));
  EXPECT_EQ(bytes_of(both), (Bytes{0x30, 0x03, 0x01}));

  // Whoever sends updates has to clear the bits as a separate step. The initial form that follows
  // ignores them: it has no mask and holds all six values, one byte each since all are below 128,
  // and it reports true although nothing is dirty.
  clear_dirty(*t);
  EXPECT_EQ(dirty_mask(*t), 0u);
  WireWriter initial;
  EXPECT_TRUE(write_state(*t, initial, true));
  EXPECT_EQ(bytes_of(initial), (Bytes{100, 3, 0, 0, 3, 1}));
}

TEST_F(Networking, ReadingMirrorsWritingAndRefusesMalformedFormsWithoutChange) {
  auto* server = make("server copy")->add_component<Tally>();
  auto* client = make("client copy")->add_component<Tally>();
  server->Health = -1;
  server->Hits = 2;
  WireWriter initial;
  write_state(*server, initial, true);
  WireReader ri(initial.bytes());
  ASSERT_TRUE(read_state(*client, ri, true));
  EXPECT_EQ(client->Health.get(), -1);
  EXPECT_EQ(client->Hits.get(), 2);
  EXPECT_EQ(dirty_mask(*client), 0u) << "what a client reads is not dirty there";

  // The assignments above raised the bits of Health and Hits. Clearing them leaves Kills alone in
  // the update, bytes 0x20 0x05, so the check that absent fields keep their values really has
  // absent fields.
  clear_dirty(*server);
  server->Kills = 5;
  WireWriter update;
  write_state(*server, update, false);
  WireReader ru(update.bytes());
  ASSERT_TRUE(read_state(*client, ru, false));
  EXPECT_EQ(client->Kills.get(), 5);
  EXPECT_EQ(client->Health.get(), -1) << "fields whose bit is clear keep their values";

  const Bytes malformed[] = {
      {0x30, 0x03},        // two bits, one value
      {0x40, 0x01},        // a bit the class does not have
      {},                  // nothing at all
      {100, 3, 0, 0, 3},   // an initial form one field short
  };
  for (std::size_t i = 0; i < std::size(malformed); ++i) {
    WireReader r(malformed[i]);
    // Only the entry at index 3 is read as an initial form, so the order of the list matters. In
    // the first entry the value 3 for Hits is readable, yet Hits must stay 2: a form is applied
    // whole or not at all.
    EXPECT_FALSE(read_state(*client, r, i == 3)) << i;
    EXPECT_EQ(client->Hits.get(), 2) << i;
    EXPECT_EQ(client->Kills.get(), 5) << i;
  }
}

TEST_F(Networking, ReferencesTravelAsNetworkIds) {
  GameObject* target = networked("Player B", 7);
  auto* server = networked("Bot", 8)->add_component<Tag>();
  server->Myname = std::string("Bot_3");
  server->Target = Handle<GameObject>(target);
  // The copy lives in the same scene as the original, so id 7 resolves through the same table and
  // must yield the very same target object.
  auto* client = networked("Bot copy", 9)->add_component<Tag>();
  WireWriter w;
  write_state(*server, w, true);
  // An initial form, so no mask: the length 5, the five characters, then the target's id 7 as a
  // packed integer.
  EXPECT_EQ(bytes_of(w), (Bytes{5, 'B', 'o', 't', '_', '3', 7}));
  WireReader r(w.bytes());
  ASSERT_TRUE(read_state(*client, r, true));
  EXPECT_EQ(client->Myname.get(), "Bot_3");
  EXPECT_EQ(client->Target.get().get(), target);

  // An id nobody has reads as an empty reference.
  const Bytes unknown{0x03, 0, 99};
  // Here the form is an update: mask 0x03 selects both fields, 0 is the length of an empty string
  // and 99 is the id. An id that cannot be resolved is not malformed, so the read succeeds and the
  // old target is replaced.
  WireReader ru(unknown);
  ASSERT_TRUE(read_state(*client, ru, false));
  EXPECT_EQ(client->Myname.get(), "");
  EXPECT_FALSE(client->Target.get());
}

TEST_F(Networking, AComponentReferenceReadsAsThatObjectsComponentOrNone) {
  auto* leader = networked("Leader", 7)->add_component<Tag>();
  // Has an identity but no Tag, so its id resolves to an object while the component lookup finds
  // nothing.
  networked("Bare", 8);
  auto* escort = networked("Escort", 9)->add_component<Escort>();
  // The id of an object with the component, then of one without it: the second reads as none
  // and writes back as none (a peer's copy agrees with what it would send).
  for (const auto& [id, expected] : {std::pair<std::uint8_t, Tag*>{7, leader}, {8, nullptr}}) {
    // Leader is Escort's only replicated field, so its whole initial form is this one id.
    const Bytes form{id};
    WireReader r(form);
    ASSERT_TRUE(read_state(*escort, r, true));
    EXPECT_EQ(escort->Leader.get().get(), expected);
    WireWriter back;
    write_state(*escort, back, true);
    EXPECT_EQ(bytes_of(back), (Bytes{std::uint8_t(expected ? 7 : 0)}));
  }

  // A call's component argument likewise; a reference to nothing is sent as none.
  const OperationInfo& follow = *escort->class_info().operation("CmdFollow");
  // Three ways to say nothing: an empty value, a null component and a null object. All must encode
  // as id 0, which no identity holds.
  for (const Value& none : {Value(), component_to_value(nullptr), object_to_value(nullptr)}) {
    WireWriter w;
    ASSERT_TRUE(write_call_arguments(w, follow, std::span(&none, 1))) << none.to_display();
    EXPECT_EQ(bytes_of(w), Bytes{0});
  }
  const Bytes to_leader{7};
  WireReader r(to_leader);
  std::vector<Value> args;
  // The scene's table is needed to turn id 7 into an object; the parameter type then selects that
  // object's Tag.
  ASSERT_TRUE(read_call_arguments(r, follow, &engine::net::network_objects(scene()), args));
  follow.invoke(*escort, args);
  EXPECT_EQ(escort->followed, leader);
}

// ---- remote calls ----------------------------------------------------------------------

TEST_F(Networking, CallArgumentsRoundTripWithArraysEmptyArraysAndNegativeValues) {
  auto* t = make("Player A")->add_component<Tally>();
  // Looked up by number, the way a receiver finds the method from an incoming message.
  const OperationInfo& status = *t->class_info().remote_call(-697811798);
  const struct {
    ValueList latencies;
    ValueList names;
  } cases[] = {
      {{Value(12), Value(-1)}, {Value("Tank1"), Value("Bot_1")}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    WireWriter w;
    const std::array<Value, 3> args{Value(c.latencies), Value(c.names), Value(2)};
    ASSERT_TRUE(write_call_arguments(w, status, args));
    WireReader r(w.bytes());
    std::vector<Value> read;
    ASSERT_TRUE(read_call_arguments(r, status, &engine::net::network_objects(scene()), read));
    EXPECT_TRUE(r.at_end());
    // The method returns void, so a successful invocation yields a none value.
    ASSERT_TRUE(status.invoke(*t, read).is_none());
    EXPECT_EQ(t->last_latencies.size(), c.latencies.size());
    EXPECT_EQ(t->last_names.size(), c.names.size());
    EXPECT_EQ(t->last_players, 2);
  }
  // The filled case runs first and the empty one second, so this shows that empty arrays replace
  // the earlier contents instead of leaving them.
  EXPECT_TRUE(t->last_latencies.empty());

  WireWriter w;
  const std::array<Value, 3> args{Value(ValueList{Value(12), Value(-1)}), Value(ValueList{}), Value(2)};
  write_call_arguments(w, status, args);
  // An array starts with a two-byte count, low byte first: 2, 0. Then come 12 in one byte and -1
  // in five, the zero count 0, 0 of the names, and the player count 2.
  EXPECT_EQ(bytes_of(w), (Bytes{2, 0, 12, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0, 2}));
  WireReader r(w.bytes());
  std::vector<Value> read;
  // No object table is needed when none of the parameters is a reference.
  ASSERT_TRUE(read_call_arguments(r, status, nullptr, read));
  EXPECT_EQ(read[0].get<ValueList>()[1].get<std::int32_t>(), -1);

  // Truncated, and a count larger than the message could hold: refused.
  for (const Bytes& bad : {Bytes{2, 0, 12}, Bytes{0xFF, 0xFF, 1, 2, 3}, Bytes{}}) {
    // The first form promises two integers and holds one. The second promises 65535 with three
    // bytes left, though an integer takes at least one byte. The third lacks even the first count.
    WireReader rb(bad);
    EXPECT_FALSE(read_call_arguments(rb, status, nullptr, read));
  }
  // Arguments that do not fit the parameters are not written.
  WireWriter wrong;
  // The call takes two arrays and a number, so a single text is wrong in both count and type.
  const std::array<Value, 1> one{Value("text")};
  EXPECT_FALSE(write_call_arguments(wrong, status, one));
}

// ---- identities and spawning ---------------------------------------------------------

TEST_F(Networking, InstantiateWithAnIdAndInitialStateBeforeTheFirstHook) {
  GameObject* proto = eng().assets().prototypes().create_object("Tank");
  proto->add_component<NetworkIdentity>();
  proto->add_component<Tally>();
  proto->add_component<Recorder>();
  // Emptied after the prototype is set up, so that the first entry found later must come from the
  // instantiate call.
  core_test::journal().clear();

  // The initial state as a spawn message would carry it.
  auto* source = make("server tank")->add_component<Tally>();
  source->Health = 40;
  // The prepare callback captures this writer by reference and reads from it, so it must outlive
  // the instantiate call.
  WireWriter state;
  write_state(*source, state, true);

  int health_at_create = 0;
  InstantiateOptions options;
  options.position = Vec3(1, 2, 3);
  // Runs once the copy has its components but before its create hook, as the zero count below
  // confirms. Id and state set here are therefore already in place when the copy's own code first
  // runs.
  options.prepare = [&](GameObject& copy) {
    core_test::journal().push_back("prepare");
    EXPECT_TRUE(copy.get_component<NetworkIdentity>()->set_net_id(42));
    WireReader r(state.bytes());
    EXPECT_TRUE(read_state(*copy.get_component<Tally>(), r, true));
    EXPECT_EQ(copy.get_component<Recorder>()->creates, 0);
  };
  GameObject* copy = scene().instantiate(*proto, options);
  health_at_create = copy->get_component<Tally>()->Health.get();
  EXPECT_EQ(core_test::journal().front(), "prepare");
  EXPECT_EQ(health_at_create, 40);
  EXPECT_EQ(copy->transform().position(), Vec3(1, 2, 3));
  EXPECT_EQ(engine::net::network_objects(scene()).find_object(42), copy);

  // An id already taken is refused with a log line.
  GameObject* second = scene().instantiate(*proto);
  // The first copy still holds 42. A refused id leaves the identity as it was, at 0, which means
  // it has none.
  EXPECT_FALSE(second->get_component<NetworkIdentity>()->set_net_id(42));
  EXPECT_EQ(second->get_component<NetworkIdentity>()->net_id(), 0u);
  EXPECT_TRUE(log.has_error_containing("Network id 42"));
  // Once destroyed, its id leaves the table.
  destroy(copy);
  // The lookup comes after a full frame, so what is pinned is that the id is gone by then, not
  // that it goes at the moment of destroy().
  frames(1);
  EXPECT_EQ(engine::net::network_objects(scene()).find(42), nullptr);
}

TEST_F(Networking, SpawnableTemplatesByAssetId) {
  testing_support::TempDir assets;
  assets.write("templates/tank.json", R"({"name": "Tank", "components": [{"type": "NetworkIdentity"}, {"type": "Tally"}]})");
  assets.write("templates/plain.json", R"({"name": "Rock"})");
  auto tank = eng().assets().load_template((assets.path() / "templates/tank.json").string());
  auto rock = eng().assets().load_template((assets.path() / "templates/plain.json").string());
  ASSERT_TRUE(tank && rock);
  SpawnableTemplates spawnables;
  const std::uint32_t id = spawnables.add(tank);
  EXPECT_NE(id, 0u);
  // The id also stands on the prototype's own identity, which is how copies made from the template
  // come to carry it. A result of 0 from add() means the template was refused.
  EXPECT_EQ(id, tank->prototype().get_component<NetworkIdentity>()->asset_id());
  EXPECT_EQ(spawnables.find(id), tank);
  EXPECT_EQ(spawnables.add(rock), 0u);
  EXPECT_TRUE(log.has_error_containing("has no NetworkIdentity"));
  // Copies carry the asset id; their network id is their own.
  GameObject* copy = instantiate(*tank, {0, 0, 0}, Quat::identity());
  EXPECT_EQ(copy->get_component<NetworkIdentity>()->asset_id(), id);
  EXPECT_EQ(copy->get_component<NetworkIdentity>()->net_id(), 0u);
}

// ---- scenes ---------------------------------------------------------------------------

class NetworkScenes : public Networking {
 protected:
  // Second sits under an inactive parent, so the scene also checks that numbering reaches inactive
  // objects. The base constructor has already registered the classes that these files name.
  NetworkScenes() {
    assets_.write("a.json", R"({"objects": [
      {"name": "First", "components": [{"type": "NetworkIdentity"}, {"type": "Recorder"}]},
      {"name": "Holder", "active": false, "children": [
        {"name": "Second", "components": [{"type": "NetworkIdentity"}]}]},
      {"name": "Third", "components": [{"type": "NetworkIdentity"}, {"type": "Recorder"}]}
    ]})");
    assets_.write("b.json", R"({"objects": [{"name": "Map", "components": [{"type": "Recorder"}]}]})");
    eng().scenes().set_build_list({{"A", (assets_.path() / "a.json").string()}, {"B", (assets_.path() / "b.json").string()}});
  }
  // The build list holds paths into this directory, so it has to last as long as the fixture.
  testing_support::TempDir assets_;
};

// The connection manager asks for a scene's table as soon as the scene is built.
TEST_F(NetworkScenes, SceneObjectsAreNumberedBeforeAnyOfThemStarts) {
  std::vector<std::string> seen;
  const int hook = eng().add_scene_built_hook([&](Scene& s) {
    // Called for its effect, before the walk below reads the ids; the returned table is not used
    // here.
    network_objects(s);
    s.for_each_object([&](GameObject& o) {
      if (auto* id = o.get_component<NetworkIdentity>()) {
        seen.push_back(o.name() + "=" + std::to_string(id->net_id()));
      }
      if (auto* r = o.get_component<Recorder>()) {
        EXPECT_EQ(r->creates + r->starts, 0);
      }
    });
  });
  ASSERT_TRUE(eng().scenes().load_now("A"));
  // Numbering starts at 1, since 0 means no id, and goes through the file depth first: First, then
  // Second inside Holder, then Third. Holder has no identity and uses up no number.
  EXPECT_EQ(seen, (std::vector<std::string>{"First=1", "Second=2", "Third=3"}));
  EXPECT_EQ(engine::net::network_objects(scene()).find_object(3), find_object("Third"));
  EXPECT_EQ(engine::net::network_objects(scene()).next_free_id(), 4u);
  eng().remove_scene_built_hook(hook);
  // Loads the same scene again without the hook; the list stays at three entries, which shows the
  // hook was really removed.
  ASSERT_TRUE(eng().scenes().load_now("A"));
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(NetworkScenes, KeptObjectLivesOnAcrossASwitchWithoutNewHooks) {
  ASSERT_TRUE(eng().scenes().load_now("A"));
  GameObject* manager = make("NetworkManager");
  auto* recorder = manager->add_component<Recorder>();
  GameObject* child = make("Connection", manager);
  keep_across_scenes(*child);  // marks the root
  // Lets the manager start and gather some frames, so that a second start or a reset counter after
  // the switch would show.
  frames(2);
  ASSERT_EQ(recorder->starts, 1);
  const int before = recorder->frames;

  eng().scenes().load("B");
  frames(1);  // switches at its end
  EXPECT_EQ(scene().name(), "B");
  EXPECT_EQ(find_object("NetworkManager"), manager);
  EXPECT_EQ(find_path("/NetworkManager/Connection"), child);
  // The object is the same, but it now belongs to the new scene, so a scene pointer taken from it
  // before the switch is out of date.
  EXPECT_EQ(manager->scene(), &scene());
  EXPECT_EQ(find_object("First"), nullptr);
  frames(3);
  EXPECT_EQ(recorder->starts, 1);
  EXPECT_EQ(recorder->creates, 1);
  EXPECT_EQ(recorder->destroys, 0);
  // One frame in which the switch happened plus three in B make four: the kept object neither
  // misses a frame nor runs one twice.
  EXPECT_EQ(recorder->frames, before + 4);
  // And the next switch too.
  ASSERT_TRUE(eng().scenes().load_now("A"));
  EXPECT_EQ(find_object("NetworkManager"), manager);
  // Being kept protects an object only from scene switches; an explicit destroy still removes it.
  destroy(manager);
  frames(1);
  EXPECT_EQ(find_object("NetworkManager"), nullptr);
}

TEST_F(NetworkScenes, HeldLoadSwitchesOnlyWhenReleased) {
  ASSERT_TRUE(eng().scenes().load_now("A"));
  auto op = eng().scenes().load_async("B", LoadMode::Hold);
  frames(5);
  EXPECT_EQ(scene().name(), "A");
  // Ready means the load waits for its release, done means the switch has happened. Progress stays
  // under 0.9 while held, so a caller must wait for is_ready() and not for a full bar.
  EXPECT_TRUE(op->is_ready());
  EXPECT_FALSE(op->is_done());
  EXPECT_LT(op->progress(), 0.9f);
  op->release();
  // The switch takes place in a frame, so one has to run after the release before the new scene
  // can be seen.
  frames(1);
  EXPECT_EQ(scene().name(), "B");
  EXPECT_TRUE(op->is_done());
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
}

}  // namespace
