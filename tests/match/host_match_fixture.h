// A host's match on a real map, in one engine: the connection manager comes along from the
// lobby on "NetworkManager" (on the in-memory network), hosting, with the game's network
// shell and bot tank as its spawnable templates. Stand-in humans are plain tagged objects.
#pragma once

#include <string>

#include "engine/core/registry.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "enemy/enemy.h"
#include "foundation/prefs/keys.h"
#include "level/level_fixture.h"
#include "match/match_controller.h"

namespace match_test {

class MatchTest : public level_test::LevelTest {
 protected:
  MatchTest() {
    engine::GameObject* o = eng().scene().create_object("NetworkManager");
    manager = o->add_component<engine::net::NetworkManager>();
    manager->network_port = 0;
    manager->max_connections = 9;
    manager->set_transport_factory([this] { return network_.make_transport(); });
    manager->spawnable_templates = {eng().assets().load_template("templates/network_shell.json"),
                                    eng().assets().load_template("templates/bot_tank.json")};
    engine::keep_across_scenes(*o);
  }
  ~MatchTest() override {
    if (manager) manager->stop_host();  // its transports go before the network they run on
  }

  // Hosts a match on `map` with the host's bot setting `max_bots`.
  void host(const std::string& map = "1-Hills", int max_bots = 3, int match_length = 10) {
    prefs().set_int(keys::MaxBots, max_bots);
    prefs().set_int(keys::MatchLength, match_length);
    ASSERT_TRUE(manager->start_host());
    load(map);
    ASSERT_NE(match(), nullptr);
  }
  game::MatchController* match() { return dynamic_cast<game::MatchController*>(gc()->match()); }

  // A human participant as the name check admits one.
  engine::GameObject* join(const std::string& name) {
    engine::GameObject* tank = eng().scene().create_object("Player " + name);
    tank->set_tag("Player");
    const std::array<engine::Value, 1> args{engine::Value(tank)};
    gc()->call_match("AddPlayer", args);
    return tank;
  }
  void leave(engine::GameObject* tank) {
    engine::destroy(tank);
    frames(1);
    drop_gone();
  }
  // The host drops the entries of participants that are gone.
  void drop_gone() {
    std::erase_if(gc()->Players, [](const auto& p) { return !p || p->is_destroying(); });
  }
  void spawn_bot() {
    gc()->call_match("SpawnBot");
    frames(1);  // the bot starts and joins the participants
  }
  void despawn_bot() {
    gc()->call_match("DespawnBot");
    frames(1);
    drop_gone();
  }
  int bots() {
    int n = 0;
    for (const auto& p : gc()->Players) n += p && p->get_component<game::Enemy>() ? 1 : 0;
    return n;
  }
  std::string console() { return text_of("/Canvas/GameUI/ConsoleOut"); }

  engine::net::NetworkManager* manager = nullptr;

 private:
  engine::net::MemoryNetwork network_;
};

}  // namespace match_test
