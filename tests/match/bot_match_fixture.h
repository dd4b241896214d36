// A small match for the bots' and shots' tests: a host (or a server without a client of its
// own) and clients, each its own headless engine with physics and navigation, joined by
// the in-memory network. Every peer starts in an empty lobby with its connection manager
// and moves with the host to a flat arena with spawn points and the level controller. The
// networked tanks are a bare test tank (a barrel and the shot spawner); bots and shells are
// the game's own templates.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/register_anim.h"
#include "engine/audio/audio_system.h"
#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/scene.h"
#include "engine/nav/nav.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/register_net.h"
#include "engine/physics/physics.h"
#include "engine/render/render_system.h"
#include "enemy/enemy.h"
#include "level/game_control.h"
#include "match/enemy_multiplayer.h"
#include "match/multiplayer_shoot.h"
#include "match/register_match.h"
#include "support/engine_fixture.h"

namespace bot_match {

inline void register_classes() {
  engine::register_physics_classes();
  engine::register_nav_classes();
  engine::register_render_classes();
  engine::register_audio_classes();
  engine::register_anim_classes();
  engine::net::register_net_classes();
  game::register_match_classes();
}

// The scenes and the test tank every peer shares.
struct Content {
  testing_support::TempDir dir;
  Content() {
    dir.write("lobby.json", R"({"objects": [{"name": "Backdrop"}]})");
    dir.write("arena.json", R"({"objects": [
      {"name": "Ground", "position": [0, -0.5, 0], "static": true,
       "components": [{"type": "BoxCollider", "size": [240, 1, 240]}]},
      {"name": "Settings", "components": [{"type": "NavSettings", "agent_radius": 1.3, "cell_size": 0.5}]},
      {"name": "_Game Setup", "components": [{"type": "GameControl", "BulletClone": "templates/shell.json",
        "MBulletClone": "templates/network_shell.json"}]},
      {"name": "Spawn A", "position": [60, 0, 60], "components": [{"type": "SpawnPoint"}]},
      {"name": "Spawn B", "position": [-60, 0, 60], "components": [{"type": "SpawnPoint"}]},
      {"name": "Spawn C", "position": [60, 0, -60], "components": [{"type": "SpawnPoint"}]},
      {"name": "Spawn D", "position": [-60, 0, -60], "components": [{"type": "SpawnPoint"}]}]})");
    // A human's networked tank, as far as shots need one: its barrel 3 m ahead of the
    // shell's start, and the shot spawner.
    dir.write("tank.json", R"({"name": "Tank", "tag": "Player", "components": [
      {"type": "NetworkIdentity"}, {"type": "NetworkPose"}, {"type": "MultiplayerShoot"}],
      "children": [{"name": "NewTank", "children": [{"name": "Barrel", "position": [0, 1, 0.5], "rotation": [0, 90, 0]}]}]})");
  }
  std::string path(const char* file) const { return (dir.path() / file).string(); }
};

// One machine of the match.
struct Peer {
  testing_support::TempDir profile;
  std::unique_ptr<engine::Engine> eng;
  engine::net::NetworkManager* manager = nullptr;

  Peer(const Content& content, std::function<std::unique_ptr<engine::net::Transport>()> transport) {
    eng = std::make_unique<engine::Engine>(testing_support::EngineTest::default_options(profile.path()));
    engine::Engine::Scope scope(*eng);
    eng->add_system(std::make_unique<engine::PhysicsSystem>());
    eng->add_system(std::make_unique<engine::NavSystem>());
    eng->add_system(std::make_unique<engine::RenderSystem>(*eng, engine::RenderOptions{}));
    eng->add_system(std::make_unique<engine::AudioSystem>(*eng, engine::AudioOptions{false}));
    eng->clock().set_virtual_step(engine::Clock::kPhysicsStep);  // one physics step a frame
    eng->scenes().set_build_list({{"Lobby", content.path("lobby.json")}, {"Arena", content.path("arena.json")}});
    eng->scenes().load_now("Lobby");
    engine::GameObject* o = eng->scene().create_object("NetworkManager");
    manager = o->add_component<engine::net::NetworkManager>();
    manager->player_template = eng->assets().load_template(content.path("tank.json"));
    manager->spawnable_templates = {manager->player_template, eng->assets().load_template("templates/bot_tank.json"),
                                    eng->assets().load_template("templates/network_shell.json")};
    manager->network_address = "127.0.0.1";
    manager->online_scene = "Arena";
    manager->set_transport_factory(std::move(transport));
  }

  engine::Scene& scene() { return eng->scene(); }
  game::GameControl* gc() {
    engine::GameObject* setup = scene().find_path("/_Game Setup");
    return setup ? setup->get_component<game::GameControl>() : nullptr;
  }
  engine::GameObject* by_net_id(std::uint32_t id) { return engine::net::network_objects(scene()).find_object(id); }
  template <class T>
  T* on(std::uint32_t id) {
    engine::GameObject* o = by_net_id(id);
    return o ? o->get_component<T>() : nullptr;
  }
  // Live objects named `name` (shells by their shooter).
  int count_named(const std::string& name) {
    int n = 0;
    scene().for_each_object([&](engine::GameObject& g) { n += g.name() == name && !g.is_destroying(); });
    return n;
  }
  // The tank a connection owns (the host's own is connection 0).
  engine::GameObject* tank_of(int connection) {
    engine::GameObject* found = nullptr;
    scene().for_each_object([&](engine::GameObject& g) {
      auto* id = g.get_component<engine::net::NetworkIdentity>();
      if (id && !g.is_destroying() && g.compare_tag("Player") && id->owner() == connection) found = &g;
    });
    return found;
  }
  engine::GameObject* own_tank() { return tank_of(manager->local_connection()); }
};

class BotMatchTest : public ::testing::Test {
 protected:
  BotMatchTest() {
    testing_support::use_loopback_only();
    register_classes();
  }

  Peer& add_peer() {
    peers.push_back(std::make_unique<Peer>(content, [this] { return std::unique_ptr<engine::net::Transport>(network.make_transport()); }));
    return *peers.back();
  }
  // The first peer: a host (a server with its own client) or a server alone.
  Peer& start_host(bool with_client = true) {
    Peer& h = add_peer();
    h.manager->network_port = 0;  // the memory network picks one
    EXPECT_TRUE(with_client ? h.manager->start_host() : h.manager->start_server());
    frames(3);
    return h;
  }
  Peer& join() {
    Peer& c = add_peer();
    c.manager->network_port = peers.front()->manager->network_port;
    EXPECT_TRUE(c.manager->start_client());
    frames(10);
    return c;
  }
  Peer& host() { return *peers.front(); }

  // Every peer runs a frame in turn, as processes would.
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      for (auto& p : peers) p->eng->run_frame();
  }
  void seconds(double s) { frames(int(s / engine::Clock::kPhysicsStep + 0.5)); }

  // Spawns bot number `n` on the server as the match controller does: named, spawned on
  // every peer, then told its name and full health. Returns its network id.
  std::uint32_t spawn_bot(int n, engine::Vec3 at = {0, 0, 0}) {
    Peer& h = host();
    engine::Engine::Scope scope(*h.eng);
    engine::TemplateRef t = h.eng->assets().load_template("templates/bot_tank.json");
    engine::GameObject* bot = h.scene().instantiate(t->prototype(), at, engine::Quat::identity());
    const std::string name = "Bot_" + std::to_string(n);
    bot->set_name("Player " + name);
    EXPECT_TRUE(h.manager->spawn(*bot));
    bot->get_component<game::Enemy>()->RecieveCommand(game::kBotNamed, 100, name);
    bot->get_component<game::EnemyMultiplayer>()->UpdateBot(game::kBotNamed, 100, name);
    return bot->get_component<engine::net::NetworkIdentity>()->net_id();
  }

  // Names each human tank on the server "Player " + its name, as accepting a name does.
  void name_tank(int connection, const std::string& name) {
    if (engine::GameObject* t = host().tank_of(connection)) t->set_name("Player " + name);
  }

  Content content;
  engine::net::MemoryNetwork network;
  std::vector<std::unique_ptr<Peer>> peers;
  engine::LogCapture log;
};

}  // namespace bot_match
