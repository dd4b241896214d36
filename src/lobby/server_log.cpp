#include "lobby/server_log.h"

#include <iostream>
#include <set>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "foundation/prefs/keys.h"

namespace lobby {

namespace {

// Each engine's, set by tests.
struct LogOutput {
  std::ostream* out = nullptr;
};

// "Player Tank123" is the player Tank123: the second word of its object's name.
std::string participant(const std::string& object_name) {
  // Only the first space splits, so "Player Red Fox" gives "Red Fox".
  const size_t space = object_name.find(' ');
  return space == std::string::npos ? object_name : object_name.substr(space + 1);
}

}  // namespace

void ServerLog::set_output(engine::Engine& engine, std::ostream* out) { engine.local<LogOutput>().out = out; }

void ServerLog::on_start() { active_ = engine().prefs().get_int(keys::Server) == 1; }

void ServerLog::line(const std::string& text) {
  std::ostream* chosen = engine().local<LogOutput>().out;
  std::ostream& out = chosen ? *chosen : std::cout;
  out << text << std::endl;
}

void ServerLog::on_frame() {
  if (!active_) return;
  // map_ starts empty, so the first named scene is reported too.
  if (const std::string& scene = engine().scene().name(); scene != map_) {
    map_ = scene;
    line("Map: " + scene);
  }
  const auto* manager = game_object().get_component<engine::net::NetworkManager>();
  if (!manager || !manager->is_server_active()) return;
  std::set<int> present;
  for (const auto& c : manager->connections()) {
    if (c.id == engine::net::kLocalConnection) continue;
    present.insert(c.id);
    // Has to be asked before the next line, whose operator[] creates the missing record.
    const bool first_sight = !connections_.count(c.id);
    Seen& seen = connections_[c.id];
    // The player object takes its participant's name once the server accepts it: the newest
    // name is the one its leaving line tells.
    if (!c.player.empty()) seen.player = participant(c.player);
    if (first_sight) {
      line(seen.player.empty() ? "Joined: connection " + std::to_string(c.id)
                               : "Joined: " + seen.player + " (connection " + std::to_string(c.id) + ")");
    }
  }
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (present.count(it->first)) {
      ++it;
      continue;
    }
    const std::string id = "connection " + std::to_string(it->first);
    line(it->second.player.empty() ? "Left: " + id : "Left: " + it->second.player + " (" + id + ")");
    // erase gives the next valid iterator; advancing the erased one would be undefined.
    it = connections_.erase(it);
  }
}

}  // namespace lobby
