// Feeds random bytes to the connection manager as messages from a client (to a server) and
// from a server (to a client), and to the replicated-state reader in both of its forms. The
// first byte picks where the rest goes (0, 1: to the server; 2, 3: the state reader; 4, 5:
// to a client). Nothing may crash, hang or leak; a bad message is
// dropped with a line and repeat offenders are closed and join again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>

#include <unistd.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/content_hash.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "engine/net/replication.h"
#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/protocol.h"
#include "engine/net/register_net.h"

namespace {

using namespace engine;
using namespace engine::net;

// Gives the message readers something to decode into: replicated ints and a string, and calls
// whose parameters include vectors, a quaternion, lists and a bool. The call bodies are empty, so
// a call that gets through changes nothing on the tank.
class FuzzTank : public Behaviour {
 public:
  Replicated<int> Health{100}, Lives{3}, Died{0}, Shots{0}, Hits{0}, Kills{0};
  Replicated<std::string> Name;
  void CmdText(std::string) {}
  void CmdAim(Vec3, Quat, std::vector<int>, std::vector<std::string>, bool) {}
  void RpcScores(std::vector<std::string>, std::vector<int>, int) {}
  static void describe(ClassBuilder<FuzzTank>& c) {
    c.replicated("Health", &FuzzTank::Health)
        .replicated("Lives", &FuzzTank::Lives)
        .replicated("Died", &FuzzTank::Died)
        .replicated("Shots", &FuzzTank::Shots)
        .replicated("Hits", &FuzzTank::Hits)
        .replicated("Kills", &FuzzTank::Kills)
        .replicated("Name", &FuzzTank::Name)
        .command("CmdText", &FuzzTank::CmdText, {.id = 1})
        .command("CmdAim", &FuzzTank::CmdAim, {.id = 2})
        .client_call("RpcScores", &FuzzTank::RpcScores, {.id = 3});
  }
};

std::filesystem::path scratch_dir() {
  return std::filesystem::temp_directory_path() / ("ironcog-fuzz-net-" + std::to_string(::getpid()));
}

struct World {
  std::filesystem::path dir = scratch_dir();
  net::MemoryNetwork network;
  std::unique_ptr<Engine> eng;
  net::NetworkManager* server = nullptr;   // on its own
  net::NetworkManager* client = nullptr;   // on the same engine, joined to `fake_server`
  std::unique_ptr<net::MemoryTransport> fake_client, fake_server;
  net::PeerId to_server = 0, to_client = 0;
  FuzzTank* tank = nullptr;

  World() {
    log_set_stderr(false);
    net::register_net_classes();
    // Must come before the template is loaded, since tank.json names this class.
    ClassRegistry::instance().add<FuzzTank>("FuzzTank");
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "tank.json") << R"({"name": "Tank", "components": [
      {"type": "NetworkIdentity"}, {"type": "FuzzTank"}, {"type": "NetworkPose"}]})";
    EngineOptions o;
    o.clock_mode = Clock::Mode::Virtual;
    eng = std::make_unique<Engine>(o);
    const TemplateRef t = eng->assets().load_template((dir / "tank.json").string());
    server = eng->scene().create_object("NetworkManager")->add_component<net::NetworkManager>();
    server->player_template = t;
    server->network_port = 0;
    // The managers get transports on the same in-memory network as the fake peers. Capturing
    // `this` holds because the World is a static that never moves.
    server->set_transport_factory([this] { return std::unique_ptr<net::Transport>(network.make_transport()); });
    server->start_server();
    GameObject* tank_object = eng->scene().instantiate(t->prototype(), InstantiateOptions{});
    server->spawn(*tank_object);
    tank = tank_object->get_component<FuzzTank>();
    join_server();
    fake_server = network.make_transport();
    fake_server->listen(0, 4);
    client = eng->scene().create_object("Client")->add_component<net::NetworkManager>();
    client->player_template = t;
    client->network_address = "127.0.0.1";
    client->set_transport_factory([this] { return std::unique_ptr<net::Transport>(network.make_transport()); });
    join_client();
  }

  // Needs `fake_server` to be listening already, as its port is read here. The client's frame runs
  // before the poll so that the Connected event, which carries the peer id for later sends, can be
  // there.
  void join_client() {
    client->network_port = fake_server->port();
    client->start_client();
    client->on_frame();
    while (auto e = fake_server->poll())
      if (e->kind == net::TransportEvent::Kind::Connected) to_client = e->peer;
    client->on_frame();
  }

  // Messages a server sends; a client that left for the server's offences joins again.
  void to_the_client(std::span<const std::uint8_t> message, net::Channel channel) {
    if (!client->is_client_active() || !fake_server->send(to_client, channel, message)) {
      while (fake_server->poll()) {
      }
      join_client();
      fake_server->send(to_client, channel, message);
    }
    client->on_frame();
    client->on_late_frame();
    while (fake_server->poll()) {
    }
  }

  void join_server() {
    fake_client = network.make_transport();
    to_server = *fake_client->connect({os::Ipv4Address::loopback(), static_cast<std::uint16_t>(server->network_port)},
                                      net::connect_code());
    server->on_frame();
    while (auto e = fake_client->poll()) {
      if (e->kind != net::TransportEvent::Kind::Received || e->data.empty()) continue;
      WireReader r(std::span<const std::uint8_t>(e->data).subspan(1));
      net::SceneChange change;
      if (!net::read_scene_change(r, change)) continue;
      WireWriter w;
      net::write_ready(w, change.generation);
      fake_client->send(to_server, net::Channel::World, w.bytes());
    }
    server->on_frame();
  }

  // Messages a client sends; when the server has closed this one for its offences, another
  // joins.
  void to_the_server(std::span<const std::uint8_t> message, net::Channel channel) {
    if (!fake_client->send(to_server, channel, message)) {
      // Replaces `fake_client` with a new transport, so no old events need draining here.
      join_server();
      fake_client->send(to_server, channel, message);
    }
    server->on_frame();
    server->on_late_frame();
    while (fake_client->poll()) {
    }
  }
};

// Made once and never destroyed: an engine belongs to its thread, and the thread's own tables
// (object handles, the connection managers' list) are gone before the statics are destroyed at
// exit. Only the scratch folder is removed then.
World& world() {
  static World* w = [] {
    auto* made = new World;
    std::atexit([] { std::filesystem::remove_all(scratch_dir()); });
    return made;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  World& w = world();
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 6) {
    case 0:
      w.to_the_server(rest, net::Channel::World);
      break;
    case 1:
      w.to_the_server(rest, net::Channel::Snapshots);
      break;
    case 2: {
      WireReader r(rest);
      read_state(*w.tank, r, /*initial=*/true);
      break;
    }
    case 3: {
      WireReader r(rest);
      read_state(*w.tank, r, /*initial=*/false);
      break;
    }
    case 4:
      w.to_the_client(rest, net::Channel::World);
      break;
    case 5:
      w.to_the_client(rest, net::Channel::Snapshots);
      break;
  }
  return 0;
}
