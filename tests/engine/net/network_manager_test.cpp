// The connection manager with a host or server and clients, each its own engine, joined by
// the in-memory network: spawning, replicated state, commands and client calls with their
// guards, late joiners, scene changes, authority, malformed messages, and a lossy network;
// a few over real sockets (ENet on loopback) on the wall clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/content_hash.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "engine/net/wire_writer.h"
#include "engine/net/enet_transport.h"
#include "engine/net/lossy_transport.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/net/protocol.h"
#include "engine/net/register_net.h"
#include "engine/net/server.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;
using namespace engine::net;
using net::NetworkManager;

// A networked tank as the match's would be: replicated tallies, one command, one call.
class TestTank : public Behaviour {
 public:
  Replicated<int> Health{100}, Kills{0};
  Replicated<std::string> Callsign;
  int fired = 0, booms = 0, local_starts = 0;
  std::string last_fire;
  static inline int fired_anywhere = 0;  // outlives the tanks

  void CmdFire(std::string what) {
    ++fired;
    ++fired_anywhere;
    last_fire = std::move(what);
  }
  void RpcBoom(int strength) { booms += strength; }
  void OnStartLocalPlayer() { ++local_starts; }

  static void describe(ClassBuilder<TestTank>& c) {
    c.replicated("Health", &TestTank::Health)
        .replicated("Kills", &TestTank::Kills)
        .replicated("Callsign", &TestTank::Callsign)
        .command("CmdFire", &TestTank::CmdFire, {.id = 251202488})
        .client_call("RpcBoom", &TestTank::RpcBoom, {.id = 1081548338})
        .op("OnStartLocalPlayer", &TestTank::OnStartLocalPlayer);
  }
};

// A scene object every peer has from the scene file.
class TestFlag : public Behaviour {
 public:
  Replicated<int> Score{0};
  static void describe(ClassBuilder<TestFlag>& c) { c.replicated("Score", &TestFlag::Score); }
};

void register_classes() {
  net::register_net_classes();
  auto& r = ClassRegistry::instance();
  if (!r.find("TestTank")) r.add<TestTank>("TestTank");
  if (!r.find("TestFlag")) r.add<TestFlag>("TestFlag");
}

// The files every peer shares: two scenes and two templates.
struct Content {
  testing_support::TempDir dir;
  Content() {
    dir.write("arena.json", R"({"objects": [
      {"name": "Flag", "components": [{"type": "NetworkIdentity"}, {"type": "TestFlag"}]},
      {"name": "Ground"}]})");
    dir.write("second.json", R"({"objects": [
      {"name": "Flag", "components": [{"type": "NetworkIdentity"}, {"type": "TestFlag"}]},
      {"name": "Hill"}]})");
    dir.write("tank.json", R"({"name": "Tank", "components": [
      {"type": "NetworkIdentity"}, {"type": "TestTank"}, {"type": "NetworkPose"}]})");
    dir.write("shell.json", R"({"name": "Shell", "components": [{"type": "NetworkIdentity"}, {"type": "NetworkPose"}]})");
  }
  std::string path(const char* file) const { return (dir.path() / file).string(); }
};

// One peer: an engine of its own with a manager on "NetworkManager".
struct Peer {
  testing_support::TempDir profile;
  std::unique_ptr<Engine> eng;
  NetworkManager* manager = nullptr;

  Peer(const Content& content, std::function<std::unique_ptr<net::Transport>()> transport) {
    eng = std::make_unique<Engine>(testing_support::EngineTest::default_options(profile.path()));
    eng->scenes().set_build_list({{"Arena", content.path("arena.json")}, {"Second", content.path("second.json")}});
    eng->scenes().load_now("Arena");
    GameObject* o = eng->scene().create_object("NetworkManager");
    manager = o->add_component<NetworkManager>();
    manager->player_template = eng->assets().load_template(content.path("tank.json"));
    manager->spawnable_templates = {eng->assets().load_template(content.path("shell.json"))};
    manager->network_address = "127.0.0.1";
    manager->set_transport_factory(std::move(transport));
  }
  Scene& scene() { return eng->scene(); }
  std::vector<TestTank*> tanks() {
    std::vector<TestTank*> out;
    scene().for_each_object([&](GameObject& g) {
      if (auto* t = g.get_component<TestTank>(); t && !g.is_destroying()) out.push_back(t);
    });
    return out;
  }
  TestTank* local_tank() {
    for (TestTank* t : tanks())
      if (t->game_object().get_component<NetworkIdentity>()->is_local_player()) return t;
    return nullptr;
  }
  TestTank* tank_owned_by(int connection) {
    for (TestTank* t : tanks())
      if (t->game_object().get_component<NetworkIdentity>()->owner() == connection) return t;
    return nullptr;
  }
  GameObject* by_net_id(std::uint32_t id) { return engine::net::network_objects(scene()).find_object(id); }
};

class NetworkManagerTest : public ::testing::Test {
 protected:
  NetworkManagerTest() {
    testing_support::use_loopback_only();
    register_classes();
  }
  std::function<std::unique_ptr<net::Transport>()> memory() {
    return [this] { return std::unique_ptr<net::Transport>(network.make_transport()); };
  }
  Peer& add_peer(std::function<std::unique_ptr<net::Transport>()> transport = {}) {
    peers.push_back(std::make_unique<Peer>(content, transport ? transport : memory()));
    return *peers.back();
  }
  // Every peer runs a frame in turn, as processes would.
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      for (auto& p : peers) p->eng->run_frame();
  }
  Peer& join() {
    Peer& c = add_peer();
    c.manager->network_port = peers.front()->manager->network_port;
    EXPECT_TRUE(c.manager->start_client());
    return c;
  }
  Peer& host() {
    Peer& h = add_peer();
    h.manager->network_port = 0;  // the memory network picks a free one
    EXPECT_TRUE(h.manager->start_host());
    return h;
  }

  Content content;
  net::MemoryNetwork network;
  std::vector<std::unique_ptr<Peer>> peers;
  LogCapture log;
};

TEST_F(NetworkManagerTest, AHostAndTwoClientsShareTanksStateCommandsAndCalls) {
  Peer& h = host();
  ASSERT_TRUE(h.manager->is_host());
  Peer& a = join();
  Peer& b = join();
  frames(10);

  // Every peer has every player's tank; each client steers exactly its own.
  ASSERT_EQ(h.manager->connection_count(), 3);
  for (Peer* p : {&h, &a, &b}) ASSERT_EQ(p->tanks().size(), 3u);
  ASSERT_TRUE(a.local_tank() && b.local_tank() && h.local_tank());
  EXPECT_NE(a.local_tank()->game_object().get_component<NetworkIdentity>()->net_id(),
            b.local_tank()->game_object().get_component<NetworkIdentity>()->net_id());
  EXPECT_EQ(a.local_tank()->local_starts, 1);
  EXPECT_EQ(h.local_tank()->local_starts, 1);
  const std::uint32_t a_tank = a.local_tank()->game_object().get_component<NetworkIdentity>()->net_id();

  // State the server writes reaches both clients.
  auto* server_copy_of_a = h.by_net_id(a_tank)->get_component<TestTank>();
  server_copy_of_a->Health = 90;
  server_copy_of_a->Callsign = std::string("Arrow");
  frames(5);
  for (Peer* p : {&a, &b}) {
    auto* t = p->by_net_id(a_tank)->get_component<TestTank>();
    EXPECT_EQ(t->Health.get(), 90);
    EXPECT_EQ(t->Callsign.get(), "Arrow");
    EXPECT_FALSE(t->Health.dirty());
  }

  // A client's command on its own tank runs on the server's copy.
  EXPECT_TRUE(net::command(*a.local_tank(), "CmdFire", std::string("shell")));
  frames(2);
  EXPECT_EQ(server_copy_of_a->fired, 1);
  EXPECT_EQ(server_copy_of_a->last_fire, "shell");
  EXPECT_EQ(a.local_tank()->fired, 0);

  // The host's own command runs at once, without a frame.
  EXPECT_TRUE(net::command(*h.local_tank(), "CmdFire", std::string("now")));
  EXPECT_EQ(h.local_tank()->fired, 1);

  // A client call runs on every copy, the host's own included.
  EXPECT_TRUE(net::client_call(*server_copy_of_a, "RpcBoom", 3));
  EXPECT_EQ(server_copy_of_a->booms, 3);
  frames(2);
  EXPECT_EQ(a.by_net_id(a_tank)->get_component<TestTank>()->booms, 3);
  EXPECT_EQ(b.by_net_id(a_tank)->get_component<TestTank>()->booms, 3);

  // The wrong side: a client cannot issue a client call.
  EXPECT_FALSE(net::client_call(*a.local_tank(), "RpcBoom", 1));
  EXPECT_TRUE(log.has_error_containing("RPC Function RpcBoom called on client."));
}

TEST_F(NetworkManagerTest, AServerWithoutALocalClientCannotIssueCommands) {
  Peer& s = add_peer();
  s.manager->network_port = 0;
  ASSERT_TRUE(s.manager->start_server());
  GameObject* shell_like = s.scene().create_object("Loose");
  shell_like->add_component<NetworkIdentity>();
  auto* tank = shell_like->add_component<TestTank>();
  EXPECT_FALSE(net::command(*tank, "CmdFire", std::string("x")));
  EXPECT_TRUE(log.has_error_containing("Command function CmdFire called on server."));
  EXPECT_EQ(tank->fired, 0);
}

TEST_F(NetworkManagerTest, ALateJoinerGetsEveryObjectWithItsCurrentState) {
  Peer& h = host();
  frames(2);
  // Before anyone joins: shells spawned, the flag's score and the host tank's state changed.
  std::vector<std::uint32_t> shells;
  for (int i = 0; i < 3; ++i) {
    InstantiateOptions at;
    at.position = Vec3{float(i), 1, 2};
    GameObject* shell = h.scene().instantiate(h.manager->spawnable_templates[0]->prototype(), at);
    ASSERT_TRUE(h.manager->spawn(*shell));
    shells.push_back(shell->get_component<NetworkIdentity>()->net_id());
  }
  h.scene().find("Flag")->get_component<TestFlag>()->Score = 7;
  h.local_tank()->Kills = 4;
  frames(5);
  h.manager->unspawn(*h.by_net_id(shells[1]));
  frames(2);

  Peer& late = join();
  frames(10);
  EXPECT_EQ(late.tanks().size(), 2u);
  EXPECT_TRUE(late.by_net_id(shells[0]));
  EXPECT_FALSE(late.by_net_id(shells[1]));  // gone before the joiner came
  ASSERT_TRUE(late.by_net_id(shells[2]));
  EXPECT_NEAR(late.by_net_id(shells[2])->transform().position().x, 2.0f, 1e-4);
  EXPECT_EQ(late.scene().find("Flag")->get_component<TestFlag>()->Score.get(), 7);
  EXPECT_EQ(late.tank_owned_by(net::kLocalConnection)->Kills.get(), 4);

  // Destroyed on the server, gone everywhere; also when the game destroys it by itself. A client
  // shows it until the moment it shows reaches the end (a little in the past).
  h.manager->unspawn(*h.by_net_id(shells[0]));
  destroy(h.by_net_id(shells[2]));
  frames(2);
  EXPECT_TRUE(late.by_net_id(shells[0]));
  frames(12);
  EXPECT_FALSE(late.by_net_id(shells[0]));
  EXPECT_FALSE(late.by_net_id(shells[2]));
}

TEST_F(NetworkManagerTest, ASceneChangeWaitsForEachClientToReportReady) {
  Peer& h = host();
  Peer& a = join();
  frames(10);
  ASSERT_EQ(a.tanks().size(), 2u);

  h.manager->server_change_scene("Second");
  frames(1);
  EXPECT_EQ(h.scene().name(), "Second");
  frames(10);
  EXPECT_EQ(a.scene().name(), "Second");
  EXPECT_TRUE(a.scene().find("Hill"));
  // Fresh players in the new scene, one each, on both peers.
  EXPECT_EQ(h.tanks().size(), 2u);
  EXPECT_EQ(a.tanks().size(), 2u);
  EXPECT_TRUE(a.local_tank());
  EXPECT_EQ(a.manager, a.scene().find("NetworkManager")->get_component<NetworkManager>());
  for (const auto& c : h.manager->connections()) EXPECT_TRUE(c.ready) << c.id;
}

TEST_F(NetworkManagerTest, ALostClientsTankIsDestroyedEverywhere) {
  Peer& h = host();
  Peer& a = join();
  Peer& b = join();
  frames(10);
  ASSERT_EQ(b.tanks().size(), 3u);
  // Client a's process dies: its transport goes without a word.
  a.manager->on_destroy();
  frames(1);
  // (the memory link was closed: the server sees the connection end)
  frames(5);
  EXPECT_EQ(h.manager->connection_count(), 2);
  EXPECT_EQ(h.tanks().size(), 2u);
  EXPECT_EQ(b.tanks().size(), 2u);
}

TEST_F(NetworkManagerTest, ConnectionFailuresReachTheErrorHandlersWithTheirCodes) {
  Peer& h = host();
  h.manager->max_connections = 2;  // the host's own and one more
  Peer& a = join();
  frames(5);
  std::vector<int> codes;
  Peer& full = join();
  full.manager->add_client_error_handler([&](int code) { codes.push_back(code); });
  frames(5);
  EXPECT_EQ(codes, std::vector<int>{net::client_error::kServerFull});
  EXPECT_FALSE(full.manager->is_client_active());

  codes.clear();
  Peer& lost = add_peer();
  lost.manager->network_address = "north-1.example.com";  // refused at once under the switch
  lost.manager->add_client_error_handler([&](int code) { codes.push_back(code); });
  lost.manager->start_client();
  EXPECT_EQ(codes, std::vector<int>{net::client_error::kNameLookupFailed});
  (void)a;
}

// A hand-made client speaking the protocol, to send what a real one never would.
struct RawClient {
  std::unique_ptr<net::MemoryTransport> t;
  net::PeerId server = 0;
  std::vector<std::vector<std::uint8_t>> received;
  bool closed = false;
  std::uint32_t closed_with = 0;

  RawClient(net::MemoryNetwork& network, std::uint16_t port) : t(network.make_transport()) {
    server = *t->connect({os::Ipv4Address::loopback(), port}, net::connect_code());
  }
  void pump() {
    while (auto e = t->poll()) {
      if (e->kind == net::TransportEvent::Kind::Received) received.push_back(e->data);
      if (e->kind == net::TransportEvent::Kind::Disconnected) {
        closed = true;
        closed_with = e->code;
      }
    }
  }
  void send(const WireWriter& w) { t->send(server, net::Channel::World, w.bytes()); }
  void send(std::vector<std::uint8_t> bytes) { t->send(server, net::Channel::World, bytes); }
};

// Reports the raw client ready for the scene the server sent it; the scene change it took.
net::SceneChange report_ready(RawClient& raw) {
  net::SceneChange change;
  if (raw.received.empty()) return change;
  WireReader scene_change(std::span<const std::uint8_t>(raw.received[0]).subspan(1));
  if (!net::read_scene_change(scene_change, change)) return change;
  WireWriter ready;
  net::write_ready(ready, change.generation);
  raw.send(ready);
  return change;
}

WireWriter message(net::MessageType type) {
  WireWriter w;
  w.write_u8(static_cast<std::uint8_t>(type));
  return w;
}

TEST_F(NetworkManagerTest, SpoofedCommandsAndMalformedMessagesAreDroppedAndRepeatOffendersClosed) {
  Peer& h = host();
  Peer& a = join();
  frames(5);
  RawClient raw(network, static_cast<std::uint16_t>(h.manager->network_port));
  frames(2);
  raw.pump();
  // Report ready for the scene the server sent, so the raw client gets a tank of its own.
  ASSERT_FALSE(raw.received.empty());
  const std::int32_t me = report_ready(raw).connection;  // the connection id the server gave it
  frames(3);
  raw.pump();

  const std::uint32_t a_tank = a.local_tank()->game_object().get_component<NetworkIdentity>()->net_id();
  TestTank* server_a = h.by_net_id(a_tank)->get_component<TestTank>();

  // A command on a tank that is not its own: refused, the body never runs.
  WireWriter spoof = message(net::MessageType::Command);
  spoof.write_packed_i32(251202488);
  spoof.write_packed_u32(a_tank);
  spoof.write_string("not yours");
  raw.send(spoof);
  frames(2);
  EXPECT_EQ(server_a->fired, 0);
  EXPECT_TRUE(log.has_error_containing("Command CmdFire on Tank refused: connection " + std::to_string(me) +
                                       " does not own it"));

  // A client call sent to the server: the receiving guard's line.
  WireWriter wrong_way = message(net::MessageType::ClientCall);
  wrong_way.write_packed_i32(1081548338);
  wrong_way.write_packed_u32(a_tank);
  wrong_way.write_packed_i32(5);
  raw.send(wrong_way);
  frames(2);
  EXPECT_TRUE(log.has_error_containing("RPC RpcBoom called on server."));
  EXPECT_EQ(server_a->booms, 0);

  // Malformed messages of every kind: each dropped with a line, the server goes on.
  const std::uint32_t own = [&] {
    for (TestTank* t : h.tanks()) {
      auto* id = t->game_object().get_component<NetworkIdentity>();
      if (id->owner() == me) return id->net_id();
    }
    return 0u;
  }();
  ASSERT_NE(own, 0u);
  WireWriter long_string = message(net::MessageType::Command);
  long_string.write_packed_i32(251202488);
  long_string.write_packed_u32(own);
  long_string.write_string(std::string(1025, 'x'));
  WireWriter unknown_call = message(net::MessageType::Command);
  unknown_call.write_packed_i32(12345);
  unknown_call.write_packed_u32(own);
  WireWriter length_past_end = message(net::MessageType::Command);
  length_past_end.write_packed_i32(251202488);
  length_past_end.write_packed_u32(own);
  length_past_end.write_packed_u32(500);  // a string of 500 bytes, of which two follow
  length_past_end.write_u8('a');
  length_past_end.write_u8('b');
  WireWriter trailing = message(net::MessageType::Command);
  trailing.write_packed_i32(251202488);
  trailing.write_packed_u32(own);
  trailing.write_string("ok");
  trailing.write_u8(0);
  // A good command works between the bad ones.
  TestTank* raw_tank = h.by_net_id(own)->get_component<TestTank>();
  WireWriter good = message(net::MessageType::Command);
  good.write_packed_i32(251202488);
  good.write_packed_u32(own);
  good.write_string("fine");
  raw.send(good);
  frames(2);
  EXPECT_EQ(raw_tank->fired, 1);
  const int fired_before = TestTank::fired_anywhere;

  // Seven more bad messages (the two before have faded a little): each is refused and
  // counted, the log holds back a second line of a kind within the second (the string over
  // its bound and the length past the end are both bad arguments), and the connection is
  // closed; its tank goes with it.
  const std::uint64_t refused_before = h.manager->refused_messages();
  raw.send(long_string);
  raw.send(unknown_call);
  raw.send(length_past_end);
  raw.send(trailing);
  raw.send(std::vector<std::uint8_t>{});
  raw.send(std::vector<std::uint8_t>{99, 1, 2});
  raw.send(std::vector<std::uint8_t>{98});
  frames(3);
  raw.pump();
  EXPECT_EQ(h.manager->refused_messages() - refused_before, 7u);
  EXPECT_TRUE(log.has_error_containing("a string over 1024 bytes in CmdFire"));
  EXPECT_TRUE(log.has_error_containing("unknown call 12345"));
  EXPECT_FALSE(log.has_error_containing("malformed arguments of CmdFire"));
  EXPECT_TRUE(log.has_error_containing("unknown message type 99"));
  EXPECT_FALSE(log.has_error_containing("unknown message type 98"));
  EXPECT_TRUE(raw.closed);
  EXPECT_EQ(raw.closed_with, static_cast<std::uint32_t>(net::CloseReason::Misbehaved));
  EXPECT_TRUE(log.has_error_containing("Closing connection " + std::to_string(me) + ": too many bad messages"));
  EXPECT_FALSE(h.by_net_id(own));
  EXPECT_EQ(TestTank::fired_anywhere, fired_before);  // none of the bad ones ran a body
  EXPECT_EQ(h.manager->connection_count(), 2);
}

// A test world whose ground is the plane y = 0: nothing may rise more than 3 m above it.
class TestGround : public Behaviour, public net::MovementWorld {
 public:
  std::string refusal(const GameObject&, const net::Pose& from, const net::Pose& to) const override {
    return to.position.y > 3 && to.position.y > from.position.y ? "rose above the ground" : "";
  }
  static void describe(ClassBuilder<TestGround>&) {}
};

TEST_F(NetworkManagerTest, AnOwnersPosesAreHeldToWhatItsTankCanDrivePerSecond) {
  if (!ClassRegistry::instance().find("TestGround")) ClassRegistry::instance().add<TestGround>("TestGround");
  Peer& h = host();
  const double started = h.eng->clock().unscaled_time();
  Peer& watcher = join();
  frames(5);
  RawClient raw(network, static_cast<std::uint16_t>(h.manager->network_port));
  frames(2);
  raw.pump();
  const net::SceneChange change = report_ready(raw);
  frames(3);
  GameObject* tank = h.tank_owned_by(change.connection) ? &h.tank_owned_by(change.connection)->game_object() : nullptr;
  ASSERT_TRUE(tank);
  tank->add_component<TestGround>();
  auto* pose = tank->get_component<NetworkPose>();
  pose->max_speed = 30;
  const std::uint32_t net_id = tank->get_component<NetworkIdentity>()->net_id();
  const Vec3 start = tank->transform().position();
  const Quat facing = tank->transform().rotation();

  // One report at the server's time now, `ahead` seconds further on its own clock.
  auto report = [&](Vec3 at, double ahead = 0) {
    net::ClientTick t;
    t.generation = static_cast<std::uint8_t>(change.generation);
    t.samples.push_back({net_id, net::to_ms(h.eng->clock().unscaled_time() - started + ahead), {at, facing}});
    WireWriter w;
    net::write_client_tick(w, t);
    raw.t->send(raw.server, net::Channel::Snapshots, w.bytes());
  };
  auto accepted = [&] { return pose->accepted_pose.position; };

  // An honest drive at 20 m/s for a second: every report taken.
  Vec3 at = start;
  for (int i = 0; i < 30; ++i) {
    at = at + Vec3{20.0f / 30, 0, 0};
    report(at);
    frames(2);
  }
  EXPECT_NEAR((accepted() - at).length(), 0.0f, 0.05f);
  EXPECT_FALSE(pose->needs_correction);
  const std::uint64_t refused_honest = h.manager->refused_messages();

  // A burst: 25 reports 6.5 m apart in one frame, each a millisecond later. The budget holds
  // under 10 m, so the tank goes no further than that, and the owner is told where it is.
  const Vec3 before_burst = accepted();
  for (int i = 1; i <= 25; ++i) report(before_burst + Vec3{6.5f * i, 0, 0}, i * 0.001);
  frames(1);
  EXPECT_LT((accepted() - before_burst).length(), 10.0f);
  EXPECT_TRUE(pose->needs_correction);
  EXPECT_TRUE(log.has_error_containing("the pose of Tank drove"));
  report(accepted());  // the owner took the correction
  frames(2);
  EXPECT_FALSE(pose->needs_correction);

  // A steady 400 m/s, each report 13 m on from the last taken: none is taken.
  const Vec3 before_speeding = accepted();
  for (int i = 0; i < 15; ++i) {
    report(accepted() + Vec3{400.0f / 30, 0, 0});
    frames(2);
  }
  EXPECT_LT((accepted() - before_speeding).length(), 0.01f);
  report(accepted());
  frames(2);

  // Just over the tank's top speed (36 m/s against 30): taken while the budget lasts, and
  // within two seconds it has fallen behind what the owner claims.
  const Vec3 before_fast = accepted();
  Vec3 claimed = before_fast;
  for (int i = 0; i < 60; ++i) {
    claimed = claimed + Vec3{36.0f / 30, 0, 0};
    report(claimed);
    frames(2);
  }
  const float driven = (accepted() - before_fast).length();
  EXPECT_LT(driven, 30.0f * 2 + 10.0f);
  EXPECT_GT(driven, 20.0f);  // the honest part of it was taken
  report(accepted());
  frames(2);

  // Rising 24 m in a second, straight up: past the climb rate, and the world's ground
  // refuses the rest.
  const Vec3 before_rise = accepted();
  for (int i = 1; i <= 30; ++i) {
    report(before_rise + Vec3{0, 0.8f * i, 0});
    frames(2);
  }
  EXPECT_LE(accepted().y, before_rise.y + 3.01f);
  report(accepted());
  frames(2);

  // An old report (a replay of one already taken) is refused and counted.
  const Vec3 now_at = accepted();
  const std::uint64_t refused_before_replay = h.manager->refused_messages();
  report(now_at + Vec3{1, 0, 0}, -0.5);
  frames(1);
  EXPECT_EQ(accepted(), now_at);
  EXPECT_GT(h.manager->refused_messages(), refused_before_replay);
  EXPECT_EQ(refused_honest, 0u);

  // An honest observer sees the tank where the server has it.
  frames(30);
  GameObject* seen = watcher.by_net_id(net_id);
  ASSERT_TRUE(seen);
  EXPECT_LT((seen->transform().position() - now_at).length(), 0.1f);
  EXPECT_LT(seen->transform().position().y, before_rise.y + 3.1f);
  // The refusals of a burst cost once each: the connection is still up.
  EXPECT_EQ(h.manager->connection_count(), 3);
}

TEST_F(NetworkManagerTest, ConnectionsThatNeverFinishJoiningCannotKeepAJoinOut) {
  Peer& h = host();
  h.manager->max_connections = 3;  // the host's own and two more
  // Twelve connections that never report ready: more than the server has room for players.
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (int i = 0; i < 12; ++i) stalled.push_back(std::make_unique<RawClient>(network, static_cast<std::uint16_t>(h.manager->network_port)));
  frames(3);
  Peer& a = join();
  frames(5);
  ASSERT_TRUE(a.local_tank()) << "an honest join goes through beside them";
  EXPECT_TRUE(a.manager->is_client_connected());

  // Joins under way are bounded: past that many, one more is refused as a full server's.
  for (int i = 12; i < net::kMaxJoining; ++i) stalled.push_back(std::make_unique<RawClient>(network, static_cast<std::uint16_t>(h.manager->network_port)));
  frames(3);
  RawClient one_too_many(network, static_cast<std::uint16_t>(h.manager->network_port));
  frames(3);
  one_too_many.pump();
  EXPECT_TRUE(one_too_many.closed);
  EXPECT_EQ(one_too_many.closed_with, static_cast<std::uint32_t>(net::CloseReason::ServerFull));
  EXPECT_TRUE(log.has_error_containing("others are still joining"));

  // Past the join time-out every stalled one is closed, with its reason; the joined stay.
  frames(static_cast<int>(net::kJoinTimeout * 60) + 30);
  for (auto& raw : stalled) {
    raw->pump();
    EXPECT_TRUE(raw->closed);
    EXPECT_EQ(raw->closed_with, static_cast<std::uint32_t>(net::CloseReason::JoinTimedOut));
  }
  EXPECT_TRUE(log.has_error_containing("did not finish loading the scene within 8 s"));
  EXPECT_EQ(h.manager->connection_count(), 2);
  EXPECT_TRUE(a.manager->is_client_connected());
}

// A flag of a build that has one more replicated field than this one's.
class TestFlagOfAnotherBuild : public Behaviour {
 public:
  Replicated<int> Score{0}, Colour{0};
  static void describe(ClassBuilder<TestFlagOfAnotherBuild>& c) {
    c.replicated("Score", &TestFlagOfAnotherBuild::Score).replicated("Colour", &TestFlagOfAnotherBuild::Colour);
  }
};

TEST_F(NetworkManagerTest, AClientOfABuildWithOtherNetworkedClassesIsRefusedWithItsReason) {
  Peer& h = host();
  const std::uint32_t ours = net::connect_code();
  EXPECT_EQ(ours, net::content_hash(ClassRegistry::instance()));
  // A build that registers one more networked class connects with another code.
  if (!ClassRegistry::instance().find("TestFlagOfAnotherBuild"))
    ClassRegistry::instance().add<TestFlagOfAnotherBuild>("TestFlagOfAnotherBuild");
  ASSERT_NE(net::connect_code(), ours);
  std::vector<int> codes;
  Peer& other = join();  // connects with the other build's code
  other.manager->add_client_error_handler([&](int code) { codes.push_back(code); });
  frames(5);
  EXPECT_EQ(codes, std::vector<int>{net::client_error::kVersionMismatch});
  EXPECT_FALSE(other.manager->is_client_active());
  EXPECT_TRUE(log.has_error_containing("Refused a connection from a different build of the game"));
  EXPECT_EQ(h.manager->connection_count(), 1);
}

TEST_F(NetworkManagerTest, AClientRefusesServerCommandsAndMalformedServerMessages) {
  // A hand-made server: it sends a client the scene, then what a real server never would.
  auto server = network.make_transport();
  ASSERT_TRUE(server->listen(0, 4));
  Peer& a = add_peer();
  a.manager->network_port = server->port();
  a.manager->start_client();
  frames(2);
  net::PeerId client = 0;
  while (auto e = server->poll())
    if (e->kind == net::TransportEvent::Kind::Connected) client = e->peer;
  WireWriter scene;
  net::write_scene_change(scene, {"Arena", 1, 1});
  server->send(client, net::Channel::World, scene.bytes());
  frames(4);
  // A tank spawned for the client, then a command sent the wrong way.
  const TemplateRef tank = a.manager->player_template;
  WireWriter spawn = message(net::MessageType::Spawn);
  spawn.write_packed_u32(50);
  spawn.write_packed_u32(tank->prototype().get_component<NetworkIdentity>()->asset_id());
  spawn.write_packed_i32(1);
  spawn.write_packed_u32(0);  // when
  spawn.write_vec3({0, 0, 0});
  spawn.write_quat(Quat::identity());
  spawn.write_u8(1);  // one networked behaviour: TestTank
  WireWriter state;
  state.write_packed_i32(80);
  state.write_packed_i32(2);
  state.write_string("Bolt");
  spawn.write_packed_u32(static_cast<std::uint32_t>(state.size()));
  spawn.write_bytes(state.bytes());
  server->send(client, net::Channel::World, spawn.bytes());
  frames(2);
  ASSERT_TRUE(a.by_net_id(50));
  auto* t = a.by_net_id(50)->get_component<TestTank>();
  EXPECT_EQ(t->Health.get(), 80);
  EXPECT_EQ(t->Callsign.get(), "Bolt");
  EXPECT_TRUE(a.local_tank());

  WireWriter cmd = message(net::MessageType::Command);
  cmd.write_packed_i32(251202488);
  cmd.write_packed_u32(50);
  cmd.write_string("x");
  server->send(client, net::Channel::World, cmd.bytes());
  WireWriter unknown_asset = message(net::MessageType::Spawn);
  unknown_asset.write_packed_u32(51);
  unknown_asset.write_packed_u32(424242);
  unknown_asset.write_packed_i32(-1);
  unknown_asset.write_packed_u32(0);
  unknown_asset.write_vec3({0, 0, 0});
  unknown_asset.write_quat(Quat::identity());
  unknown_asset.write_u8(0);
  server->send(client, net::Channel::World, unknown_asset.bytes());
  WireWriter cut_short = message(net::MessageType::Snapshot);
  cut_short.write_u8(0);  // a tick whose code never ends
  server->send(client, net::Channel::Snapshots, cut_short.bytes());
  frames(2);
  EXPECT_EQ(t->fired, 0);
  EXPECT_TRUE(log.has_error_containing("Command CmdFire called on client."));
  EXPECT_TRUE(log.has_error_containing("unknown asset id 424242"));
  EXPECT_TRUE(log.has_error_containing("malformed snapshot"));
  EXPECT_FALSE(a.by_net_id(51));
  EXPECT_TRUE(a.manager->is_client_connected());
}

TEST_F(NetworkManagerTest, TenPercentLossAndATenthOfASecondStillConverge) {
  Peer& h = host();
  double now = 0;
  auto lossy = [&] {
    return std::unique_ptr<net::Transport>(std::make_unique<net::LossyTransport>(
        network.make_transport(), net::LossRule{.loss = 0.1, .delay_seconds = 0.1, .jitter_seconds = 0.02, .seed = 3},
        [&now] { return now; }));
  };
  Peer& a = add_peer(lossy);
  a.manager->network_port = h.manager->network_port;
  a.manager->start_client();
  auto run = [&](int n) {
    for (int i = 0; i < n; ++i) {
      now += 1.0 / 60;
      frames(1);
    }
  };
  run(120);
  ASSERT_EQ(a.tanks().size(), 2u);
  TestTank* host_tank = h.local_tank();
  const std::uint32_t id = host_tank->game_object().get_component<NetworkIdentity>()->net_id();
  // Two seconds of the host's tank driving and being hit.
  for (int i = 0; i < 120; ++i) {
    host_tank->transform().set_position({i * 0.1f, 0, 0});
    if (i % 10 == 0) host_tank->Health = 100 - i / 10;
    run(1);
  }
  run(60);  // then it stands still
  auto* seen = a.by_net_id(id);
  EXPECT_EQ(seen->get_component<TestTank>()->Health.get(), 89);
  EXPECT_NEAR(seen->transform().position().x, 11.9f, 0.05f);
}

// ---- over real sockets ------------------------------------------------------------------

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::function<std::unique_ptr<net::Transport>()> enet() {
  return [] { return std::unique_ptr<net::Transport>(std::make_unique<net::EnetTransport>()); };
}

// Runs the peers' frames on the wall clock until `done` or `limit` seconds; the seconds taken.
double frames_until(const std::vector<Peer*>& peers, double limit, const std::function<bool()>& done) {
  const double start = wall_seconds();
  while (!done() && wall_seconds() - start < limit) {
    for (Peer* p : peers) p->eng->run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return wall_seconds() - start;
}

TEST_F(NetworkManagerTest, AClientWhoseServerDiesIsBackInItsOfflineSceneAfterTheSilenceTimeOut) {
  Peer& h = add_peer(enet());
  h.manager->network_port = 0;
  h.manager->online_scene = "Second";
  ASSERT_TRUE(h.manager->start_host());
  Peer& a = add_peer(enet());
  a.manager->offline_scene = "Arena";
  a.manager->network_port = h.manager->network_port;
  ASSERT_TRUE(a.manager->start_client());
  frames_until({&h, &a}, 10, [&] { return a.scene().name() == "Second" && a.tanks().size() == 2; });
  ASSERT_EQ(a.scene().name(), "Second");
  ASSERT_EQ(a.tanks().size(), 2u);

  // The server's process stops dead: it never runs (or answers) again.
  const double taken = frames_until({&a}, 10, [&] { return a.scene().name() == "Arena"; });
  EXPECT_EQ(a.scene().name(), "Arena");
  EXPECT_LE(taken, net::kSilenceTimeout + 2.5);
  EXPECT_FALSE(a.manager->is_client_active());
  EXPECT_TRUE(a.tanks().empty());
}

TEST_F(NetworkManagerTest, ARefusedClientStaysInItsOfflineSceneWithTheError) {
  Peer& h = add_peer(enet());
  h.manager->network_port = 0;
  h.manager->max_connections = 1;  // the host's own only
  ASSERT_TRUE(h.manager->start_host());
  Peer& a = add_peer(enet());
  a.manager->offline_scene = "Arena";
  a.manager->network_port = h.manager->network_port;
  int error = 0;
  a.manager->add_client_error_handler([&](int code) { error = code; });
  bool reloaded = false;
  a.eng->add_scene_built_hook([&](Scene&) { reloaded = true; });
  a.manager->start_client();
  frames_until({&h, &a}, 5, [&] { return error != 0; });
  EXPECT_EQ(error, net::client_error::kServerFull);
  EXPECT_FALSE(reloaded) << "a refused client already in its offline scene does not load it again";
}

TEST_F(NetworkManagerTest, TenPercentLossAndATenthOfASecondOverRealSocketsStillConverge) {
  Peer& h = add_peer(enet());
  h.manager->network_port = 0;
  ASSERT_TRUE(h.manager->start_host());
  net::LossyTransport* shim = nullptr;
  Peer& a = add_peer([&shim] {
    auto t = std::make_unique<net::LossyTransport>(
        std::make_unique<net::EnetTransport>(),
        net::LossRule{.loss = 0.1, .delay_seconds = 0.1, .jitter_seconds = 0.02, .seed = 5}, wall_seconds);
    shim = t.get();
    return std::unique_ptr<net::Transport>(std::move(t));
  });
  a.manager->network_port = h.manager->network_port;
  ASSERT_TRUE(a.manager->start_client());
  frames_until({&h, &a}, 10, [&] { return a.tanks().size() == 2; });
  ASSERT_EQ(a.tanks().size(), 2u);
  TestTank* host_tank = h.local_tank();
  const std::uint32_t id = host_tank->game_object().get_component<NetworkIdentity>()->net_id();

  // Two seconds of the host's tank driving and being hit, then it stands still.
  const double start = wall_seconds();
  frames_until({&h, &a}, 2, [&] {
    const double t = wall_seconds() - start;
    host_tank->transform().set_position({float(t) * 6, 0, 0});
    host_tank->Health = 100 - int(t * 5);
    return false;
  });
  host_tank->transform().set_position({12, 0, 0});
  host_tank->Health = 90;
  auto* seen = a.by_net_id(id);
  ASSERT_TRUE(seen);
  frames_until({&h, &a}, 5, [&] {
    return seen->get_component<TestTank>()->Health.get() == 90 && std::abs(seen->transform().position().x - 12) < 0.05f;
  });
  EXPECT_EQ(seen->get_component<TestTank>()->Health.get(), 90);
  EXPECT_NEAR(seen->transform().position().x, 12.0f, 0.05f);
  ASSERT_TRUE(shim);
  EXPECT_GT(shim->lost_count(), 0u) << "the shim lost messages on the way";
  EXPECT_GE(a.manager->round_trip_ms(net::kLocalConnection), 200) << "both ways delayed";
}

}  // namespace
