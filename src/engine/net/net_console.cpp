/*
 * Turns console words into calls on the scene's network manager and reports back as text or an
 * outcome. The commands that start something create the manager if the scene has none, while those
 * that stop or inspect only look for one. Starting, connecting and disconnecting each run one
 * engine frame before returning, so the next scripted command finds the engine a step further on.
 */
#include "engine/net/net_console.h"

#include <charconv>
#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/core/scene.h"
#include "engine/net/network_manager.h"

namespace engine::net {
namespace {

using Outcome = Console::Outcome;
using Args = std::vector<std::string>;

// The scene's manager, or a new one on "NetworkManager" with the defaults.
NetworkManager& manager(Console& c) {
  if (NetworkManager* m = NetworkManager::find(c.engine())) return *m;
  GameObject* o = c.engine().scene().create_object("NetworkManager");
  return *o->add_component<NetworkManager>();
}

std::optional<int> parse_port(const std::string& word) {
  int port = -1;
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), port);
  // The whole word must be a number: "80x" stops early and an empty word does not parse. Reading
  // into an int lets 70000 arrive intact and be refused by the range check. Port 0 is accepted.
  if (ec != std::errc() || end != word.data() + word.size() || port < 0 || port > 65535) return std::nullopt;
  return port;
}

Outcome start(Console& c, const Args& a, const char* usage, bool with_player) {
  if (a.size() > 1) return Outcome::bad(std::string("usage: ") + usage);
  NetworkManager& m = manager(c);
  if (!a.empty()) {
    const auto port = parse_port(a[0]);
    if (!port) return Outcome::bad(std::string("usage: ") + usage);
    // The port stays on the manager, so a later command without one uses it again.
    m.network_port = *port;
  }
  const bool ok = with_player ? m.start_host() : m.start_server();
  if (!ok) return Outcome::bad("could not listen on port " + std::to_string(m.network_port));
  c.engine().run_frame();
  return Outcome::ok();
}

const char* role(const NetworkManager& m) {
  // Host is asked first because a host runs a server too and would otherwise be reported as a
  // plain server.
  if (m.is_host()) return "host";
  if (m.is_server_active()) return "server";
  if (m.is_client_active()) return m.is_client_connected() ? "client" : "connecting";
  return "offline";
}

}  // namespace

void add_network_commands(Console& console) {
  console.add_command("host", [](Console& c, const Args& a) { return start(c, a, "host [PORT]", true); });
  console.add_command("serve", [](Console& c, const Args& a) { return start(c, a, "serve [PORT]", false); });

  console.add_command("connect", [](Console& c, const Args& a) {
    if (a.size() != 1) return Outcome::bad("usage: connect ADDRESS[:PORT]");
    NetworkManager& m = manager(c);
    std::string address = a[0];
    if (const auto colon = address.rfind(':'); colon != std::string::npos) {
      const auto port = parse_port(address.substr(colon + 1));
      if (!port) return Outcome::bad("usage: connect ADDRESS[:PORT]");
      m.network_port = *port;
      address.resize(colon);
    }
    m.network_address = address;
    // Success here means only that the attempt was begun; whether it got through shows in the role
    // printed by "net", which is "connecting" until then.
    m.start_client();
    c.engine().run_frame();
    return Outcome::ok();
  });

  console.add_command("disconnect", [](Console& c, const Args& a) {
    if (!a.empty()) return Outcome::bad("usage: disconnect");
    // With no manager there is nothing to stop, and the command still succeeds.
    if (NetworkManager* m = NetworkManager::find(c.engine())) {
      m->stop_client();
      m->stop_server();
    }
    c.engine().run_frame();
    return Outcome::ok();
  });

  console.add_command("net", [](Console& c, const Args& a) {
    if (!a.empty()) return Outcome::bad("usage: net");
    NetworkManager* m = NetworkManager::find(c.engine());
    if (!m) {
      c.print("role offline");
      return Outcome::ok();
    }
    c.print(std::string("role ") + role(*m));
    c.print("port " + std::to_string(m->network_port));
    if (m->is_server_active()) {
      c.print("connections " + std::to_string(m->connection_count()));
      for (const auto& info : m->connections()) {
        // A line reads like "connection 3 rtt 42 ms ready Ann"; the name is left out while it is
        // empty.
        c.print("connection " + std::to_string(info.id) + " rtt " + std::to_string(info.round_trip_ms) + " ms " +
                (info.ready ? "ready" : "loading") + (info.player.empty() ? "" : " " + info.player));
      }
    } else if (m->is_client_connected()) {
      c.print("server rtt " + std::to_string(m->round_trip_ms(kLocalConnection)) + " ms");
    }
    std::size_t objects = 0;
    // Asking for the table can change the scene: its first use numbers the identities that have no
    // id yet. Those with id 0 are not counted.
    for (NetworkIdentity* id : engine::net::network_objects(c.engine().scene()).all()) objects += id->net_id() != 0;
    c.print("objects " + std::to_string(objects));
    return Outcome::ok();
  });
}

}  // namespace engine::net
