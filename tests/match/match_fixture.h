// A match in one process: a host (or a dedicated server) and clients, each a whole game
// engine of its own (headless, virtual clock, its own profile and store), joined by the
// in-memory network. Every peer runs one frame in turn, as processes would. The host
// starts the match on a small arena with four spawn markers (or any map by name); clients
// join it through their connection managers exactly as the lobby has them do.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/net/lossy_transport.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "hud/ui.h"
#include "level/game_control.h"
#include "level/player.h"
#include "match/player_multiplayer.h"
#include "support/engine_fixture.h"

namespace match_test {

// The small arena the tests play on unless they name a map.
inline constexpr const char* kArena = "Arena";

struct PeerOptions {
  std::string username = "Player";
  bool dedicated = false;  // a server without graphics (stored "Server" 1): the "SERVER" placeholder
  int match_length = 5;    // minutes; above 30 no limit
  int max_bots = 0;
  int max_connections = 8;
  bool teams = false;     // stored "IsTeam": the host plays a team match
  bool powerups = false;  // stored "Powerups": the host's map has power-ups
  std::string map = kArena;
  // Where the host's LAN advertisement goes ("127.0.0.1:PORT"); empty: nowhere.
  std::string advertise_to;
  // Server commands (by identifier) this client never sends.
  std::vector<std::int32_t> drop_commands;
  // A bad network on this peer's whole path (both ways), on its own clock.
  std::optional<engine::net::LossRule> loss;
  // ENet on loopback instead of the in-memory network.
  bool real_sockets = false;
};

class MatchPeer {
 public:
  MatchPeer(const PeerOptions& options, engine::net::MemoryNetwork& network);
  ~MatchPeer();

  engine::Engine& eng() { return *engine_; }
  engine::PreferenceStore& prefs() { return engine_->prefs(); }
  engine::net::NetworkManager* manager() const { return manager_; }
  const PeerOptions& options() const { return options_; }

  game::GameControl* gc() const;
  game::UI* ui() const;
  // This peer's own networked player (the one it steers), if it has one yet.
  game::PlayerMultiplayer* local() const;
  // Every networked player object this peer holds.
  std::vector<game::PlayerMultiplayer*> players() const;
  // This peer's copy of the object with a network id.
  game::PlayerMultiplayer* copy_of(const game::PlayerMultiplayer& other) const;
  // The copy named "Player NAME" (or "SERVER").
  game::PlayerMultiplayer* named(const std::string& object_name) const;
  bool in_match() const;

 private:
  PeerOptions options_;
  testing_support::TempDir profile_;
  std::unique_ptr<engine::Engine> engine_;
  engine::net::NetworkManager* manager_ = nullptr;
};

// A shell of `shooter` (a participant name), the match's own, reaching the tank `target`, a
// player's or a bot's, on the server, as the physics would report it; the tank takes the next
// shell at once.
void shell_hits(MatchPeer& server, const std::string& shooter, engine::GameObject& target);
void shell_hits(MatchPeer& server, const std::string& shooter, game::PlayerMultiplayer& victim);

class MatchTest : public ::testing::Test {
 protected:
  MatchTest();
  ~MatchTest() override;

  // Starts hosting; returns once the host plays on its map with its own player.
  MatchPeer& host(PeerOptions options = {});
  // A client that joins the host; returns once it holds its own player.
  MatchPeer& join(PeerOptions options);
  MatchPeer& join(const std::string& username);
  // A client that connects and stops before it is served (its player never sends a name).
  MatchPeer& add_client(PeerOptions options);

  // Every peer runs `n` frames (1/60 s each), one after another.
  void frames(int n);
  void run(double seconds) { frames(int(seconds * 60 + 0.5)); }
  // Runs frames until `done` or `seconds` have passed; whether it got there.
  bool run_until(const std::function<bool()>& done, double seconds = 5);
  void remove_peer(MatchPeer& peer);

  engine::net::MemoryNetwork network;
  std::vector<std::unique_ptr<MatchPeer>> peers;
  engine::LogCapture log;
};

}  // namespace match_test
