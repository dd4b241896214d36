// A server's tick in a full match (25 networked tanks moving and taking hits, 60 shells in
// flight, four clients) with replication and poses included, and the bytes a client
// receives a second for 25 moving tanks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/content_hash.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/bit_stream.h"
#include "engine/net/protocol.h"
#include "engine/net/snapshot.h"
#include "engine/net/register_net.h"

namespace {

using namespace engine;
using net::Replicated;
using net::WireReader;
using net::WireWriter;

// The replicated part of a match's tank: six tallies, as the networked player has.
class BenchTank : public Behaviour {
 public:
  Replicated<int> Health{100}, Lives{3}, Died{0}, Shots{0}, Hits{0}, Kills{0};
  static void describe(ClassBuilder<BenchTank>& c) {
    c.replicated("Health", &BenchTank::Health)
        .replicated("Lives", &BenchTank::Lives)
        .replicated("Died", &BenchTank::Died)
        .replicated("Shots", &BenchTank::Shots)
        .replicated("Hits", &BenchTank::Hits)
        .replicated("Kills", &BenchTank::Kills);
  }
};

// A client that only listens: it reports ready, acknowledges what it is sent (so that the
// snapshots come as differences, as to a real client) and counts the bytes.
struct ListeningClient {
  std::unique_ptr<net::MemoryTransport> t;
  net::PeerId server = 0;
  std::uint64_t bytes = 0;
  net::ClientTick tick;
  void pump() {
    bool heard = false;
    while (auto e = t->poll()) {
      if (e->kind != net::TransportEvent::Kind::Received || e->data.empty()) continue;
      bytes += e->data.size();
      if (e->channel == net::Channel::World) ++tick.world_taken;
      const auto type = static_cast<net::MessageType>(e->data[0]);
      if (type == net::MessageType::SceneChange) {
        WireReader r(std::span<const std::uint8_t>(e->data).subspan(1));
        net::SceneChange change;
        if (!net::read_scene_change(r, change)) continue;
        tick.generation = static_cast<std::uint8_t>(change.generation);
        WireWriter w;
        net::write_ready(w, change.generation);
        t->send(server, net::Channel::World, w.bytes());
      } else if (type == net::MessageType::Snapshot) {
        net::BitReader r(std::span<const std::uint8_t>(e->data).subspan(1));
        net::SnapshotHeader header;
        if (net::read_snapshot_header(r, header)) tick.snapshot = header.tick;
        heard = true;
      }
    }
    if (!heard) return;
    WireWriter w;
    net::write_client_tick(w, tick);
    t->send(server, net::Channel::Snapshots, w.bytes());
  }
};

struct Match {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "ironcog-bench-match";
  net::MemoryNetwork network;
  std::unique_ptr<Engine> eng;
  net::NetworkManager* manager = nullptr;
  std::vector<GameObject*> tanks, shells;
  std::vector<ListeningClient> clients;

  Match(int tank_count, int shell_count, int client_count) {
    static bool registered = false;
    if (!registered) {
      net::register_net_classes();
      ClassRegistry::instance().add<BenchTank>("BenchTank");
      registered = true;
    }
    log_set_stderr(false);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tank.json") << R"({"name": "Tank", "components": [
      {"type": "NetworkIdentity"}, {"type": "BenchTank"}, {"type": "NetworkPose"}]})";
    std::ofstream(dir / "shell.json") << R"({"name": "Shell", "components": [{"type": "NetworkIdentity"}, {"type": "NetworkPose"}]})";
    EngineOptions o;
    o.clock_mode = Clock::Mode::Virtual;
    eng = std::make_unique<Engine>(o);
    eng->clock().set_virtual_step(1.0 / 30);  // a frame a snapshot tick
    manager = eng->scene().create_object("NetworkManager")->add_component<net::NetworkManager>();
    const TemplateRef tank = eng->assets().load_template((dir / "tank.json").string());
    const TemplateRef shell = eng->assets().load_template((dir / "shell.json").string());
    manager->spawnable_templates = {tank, shell};
    manager->network_port = 0;
    manager->set_transport_factory([this] { return std::unique_ptr<net::Transport>(network.make_transport()); });
    manager->start_server();
    for (int i = 0; i < client_count; ++i) {
      ListeningClient c{network.make_transport()};
      c.server = *c.t->connect({os::Ipv4Address::loopback(), static_cast<std::uint16_t>(manager->network_port)},
                               net::connect_code());
      clients.push_back(std::move(c));
    }
    for (int i = 0; i < 3; ++i) tick();
    for (int i = 0; i < tank_count; ++i) tanks.push_back(spawn(tank, {float(i * 4), 0, 0}));
    for (int i = 0; i < shell_count; ++i) shells.push_back(spawn(shell, {float(i), 1, 10}));
    tick();
  }
  ~Match() { std::filesystem::remove_all(dir); }

  GameObject* spawn(const TemplateRef& t, Vec3 at) {
    InstantiateOptions options;
    options.position = at;
    GameObject* o = eng->scene().instantiate(t->prototype(), options);
    manager->spawn(*o);
    return o;
  }
  // Everything moves; a few tanks are hit each tick.
  void move(int tick_number) {
    const float t = tick_number / 30.0f;
    for (std::size_t i = 0; i < tanks.size(); ++i) {
      tanks[i]->transform().set_position({float(i * 4) + std::sin(t + i), 0, std::cos(t + i) * 3});
      tanks[i]->transform().set_rotation(Quat::euler({0, std::fmod(t * 40 + i * 10, 360.0f), 0}));
      if ((tick_number + i) % 8 == 0) {
        auto* tally = tanks[i]->get_component<BenchTank>();
        tally->Health = tally->Health.get() > 10 ? tally->Health.get() - 10 : 100;
        tally->Hits = tally->Hits.get() + 1;
      }
    }
    for (std::size_t i = 0; i < shells.size(); ++i) shells[i]->transform().set_position({float(i), 1, 10 + t * 30});
  }
  void tick() {
    eng->run_frame();
    for (auto& c : clients) c.pump();
  }
};

void BM_ServerTick25Tanks60Shells(benchmark::State& state) {
  Match match(25, 60, 4);
  int n = 0;
  for (auto _ : state) {
    match.move(++n);
    match.tick();
  }
}
BENCHMARK(BM_ServerTick25Tanks60Shells)->Unit(benchmark::kMicrosecond);

// Bytes of messages one client receives a second while 25 tanks drive (a minute of match
// time on the virtual clock).
void BM_ClientBytesPerSecond25Tanks(benchmark::State& state) {
  double per_second = 0;
  for (auto _ : state) {
    Match match(25, 0, 1);
    const std::uint64_t before = match.clients[0].bytes;
    const int ticks = 30 * 60;
    for (int i = 1; i <= ticks; ++i) {
      match.move(i);
      match.tick();
    }
    per_second = double(match.clients[0].bytes - before) / 60.0;
  }
  state.counters["bytes_per_s"] = per_second;
}
BENCHMARK(BM_ClientBytesPerSecond25Tanks)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- a call's round trip through the connection managers --------------------------------

// A scene object that answers a ping: the client's command makes the server call back.
class BenchEcho : public Behaviour {
 public:
  int pongs = 0;
  void CmdPing(int n) { net::client_call(*this, "RpcPong", n); }
  void RpcPong(int) { ++pongs; }
  static void describe(ClassBuilder<BenchEcho>& c) {
    c.command("CmdPing", &BenchEcho::CmdPing, {.requires_owner = false})
        .client_call("RpcPong", &BenchEcho::RpcPong);
  }
};

// A command from a client to its server over ENet on loopback, and the client call it
// answers with, each a 32-byte-class message; compare with BM_RoundTripRawEnet.
void BM_RoundTripThroughManagers(benchmark::State& state) {
  static bool registered = false;
  if (!registered) {
    net::register_net_classes();
    ClassRegistry::instance().add<BenchEcho>("BenchEcho");
    registered = true;
  }
  log_set_stderr(false);
  const auto dir = std::filesystem::temp_directory_path() / "ironcog-bench-echo";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "echo.json") << R"({"objects": [{"name": "Echo", "components": [
    {"type": "NetworkIdentity"}, {"type": "BenchEcho"}]}]})";
  auto make_peer = [&](bool server) {
    EngineOptions o;
    o.clock_mode = Clock::Mode::Virtual;
    auto eng = std::make_unique<Engine>(o);
    eng->scenes().set_build_list({{"Echo", (dir / "echo.json").string()}});
    eng->scenes().load_now("Echo");
    auto* m = eng->scene().create_object("NetworkManager")->add_component<net::NetworkManager>();
    m->network_port = 0;
    m->network_address = "127.0.0.1";
    if (server) m->start_server();
    return std::pair{std::move(eng), m};
  };
  auto [server_engine, server] = make_peer(true);
  auto [client_engine, client] = make_peer(false);
  client->network_port = server->network_port;
  client->start_client();
  // Until the server has served the client its scene (connected, loaded, reported ready).
  auto served = [&] {
    for (const auto& c : server->connections())
      if (c.ready) return true;
    return false;
  };
  for (int i = 0; i < 5000 && !served(); ++i) {
    server_engine->run_frame();
    client_engine->run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!served()) {
    state.SkipWithError("the client never got the server's scene");
    return;
  }
  // The client's copy in the scene it loaded from the server.
  BenchEcho* echo = client_engine->scene().find("Echo")->get_component<BenchEcho>();
  for (auto _ : state) {
    const int before = echo->pongs;
    net::command(*echo, "CmdPing", 1);
    client->on_late_frame();
    while (echo->pongs == before) {
      server->on_frame();
      server->on_late_frame();
      client->on_frame();
    }
  }
  client->stop_client();
  server->stop_server();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RoundTripThroughManagers)->Unit(benchmark::kMicrosecond);

}  // namespace
