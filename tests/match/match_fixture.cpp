/*
 * Runs several whole game engines in one process and plays a match among them. Each MatchPeer
 * prepares a headless engine with its own profile, stored settings and connection manager, whose
 * factory picks the transport and wraps it in loss or dropped commands on request. MatchTest owns
 * the peers in a list with the host first, and clients take the port and map from that first peer,
 * so host() has to come before them. Waiting means running frames, one per peer in turn, until a
 * condition holds. Hits are reported straight to a tank, without waiting for the physics.
 */
#include "match_fixture.h"

#include <algorithm>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/game_object.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/wire_reader.h"
#include "engine/net/enet_transport.h"
#include "engine/net/protocol.h"
#include "enemy/enemy.h"
#include "level/match_seam.h"
#include "level/shot_credit.h"
#include "lobby/advertisement_sender.h"
#include "lobby/network_manager_link.h"

namespace match_test {

namespace {

// A client's transport that never sends the commands it is told to drop.
class CommandFilter final : public engine::net::Transport {
 public:
  CommandFilter(std::unique_ptr<engine::net::Transport> inner, std::vector<std::int32_t> dropped)
      : inner_(std::move(inner)), dropped_(std::move(dropped)) {}
  bool listen(std::uint16_t port, std::size_t max_peers) override { return inner_->listen(port, max_peers); }
  std::optional<engine::net::PeerId> connect(const engine::os::Endpoint& server, std::uint32_t code) override {
    return inner_->connect(server, code);
  }
  // A command starts with its type byte, followed by the packed identifier. A command on the list
  // is swallowed here but reported as sent, so the client carries on as if it had gone out. Other
  // messages, empty ones and commands whose identifier can't be read pass through unchanged.
  bool send(engine::net::PeerId peer, engine::net::Channel channel, std::span<const std::uint8_t> message) override {
    if (!message.empty() && message[0] == std::uint8_t(engine::net::MessageType::Command)) {
      engine::net::WireReader r(message.subspan(1));
      std::int32_t id = 0;
      if (r.read_packed_i32(id) && std::find(dropped_.begin(), dropped_.end(), id) != dropped_.end()) return true;
    }
    return inner_->send(peer, channel, message);
  }
  void disconnect(engine::net::PeerId peer, engine::net::CloseReason reason) override { inner_->disconnect(peer, reason); }
  std::optional<engine::net::TransportEvent> poll() override { return inner_->poll(); }
  void flush() override { inner_->flush(); }
  void close() override { inner_->close(); }
  int round_trip_ms(engine::net::PeerId peer) const override { return inner_->round_trip_ms(peer); }
  std::optional<engine::os::Endpoint> remote_address(engine::net::PeerId peer) const override {
    return inner_->remote_address(peer);
  }
  std::uint16_t port() const override { return inner_->port(); }
  engine::net::TransportStats stats() const override { return inner_->stats(); }

 private:
  std::unique_ptr<engine::net::Transport> inner_;
  std::vector<std::int32_t> dropped_;
};

}  // namespace

// ---- a peer -------------------------------------------------------------------------------

MatchPeer::MatchPeer(const PeerOptions& options, engine::net::MemoryNetwork& network) : options_(options) {
  app::Options o;
  o.headless = true;
  o.profile = profile_.path().string();
  o.exec = "match test";  // a scripted run: the virtual clock
  o.seed = 11;
  engine_ = app::make_engine(o);

  // Several engines share the process, so the set-up below runs in the scope of this one.
  engine::Engine::Scope scope(*engine_);
  auto& scenes = engine_->scenes();
  scenes.load_build_list(engine_->assets().resolve("build_list.json"));
  auto list = scenes.build_list();
  // The arena belongs to the tests, so it is added to the build list to be loadable by name like
  // the game's own maps.
  list.push_back({kArena, std::string(IRONCOG_TEST_DIR) + "/match/arena.json"});
  scenes.set_build_list(list);

  auto& store = prefs();
  store.set_int("Version", 1);
  store.set_string("Username", options.username);
  store.set_int("Server", options.dedicated ? 1 : 0);
  store.set_int("MatchLength", options.match_length);
  store.set_int("MaxBots", options.max_bots);
  store.set_string("ServerName", "Arena");
  store.set_int("IsTeam", options.teams ? 1 : 0);
  store.set_int("Powerups", options.powerups ? 1 : 0);

  // The lobby's connection manager object, as it goes into a match.
  engine::GameObject* object = engine_->scene().create_object("NetworkManager");
  manager_ = object->add_component<engine::net::NetworkManager>();
  manager_->network_address = "127.0.0.1";
  manager_->network_port = 0;
  manager_->max_connections = options.max_connections;
  manager_->online_scene = options.map;
  manager_->offline_scene = "Lobby";
  manager_->player_template = engine_->assets().load_template("templates/network_player_tank.json");
  // The order matters: the match controller expects the bot tank as the second entry and logs an
  // error instead of spawning when something else stands there.
  manager_->spawnable_templates = {manager_->player_template, engine_->assets().load_template("templates/bot_tank.json"),
                                   engine_->assets().load_template("templates/network_shell.json"),
                                   engine_->assets().load_template("templates/match_rules.json"),
                                   engine_->assets().load_template("templates/powerup.json")};
  // The factory may run long after this constructor, so the options are copied into it. The
  // network is held by reference and must outlive the peer; MatchTest declares it before its peers
  // for that. The engine is a plain pointer, since the manager lives in that engine's scene.
  manager_->set_transport_factory([&network, drop = options.drop_commands, loss = options.loss,
                                    real = options.real_sockets, eng = engine_.get()]() -> std::unique_ptr<engine::net::Transport> {
    std::unique_ptr<engine::net::Transport> t;
    if (real) t = std::make_unique<engine::net::EnetTransport>();
    else t = network.make_transport();
    // Loss is timed by this peer's own clock, so it follows the frames the test runs and not real
    // time.
    if (loss) t = std::make_unique<engine::net::LossyTransport>(std::move(t), *loss, [eng] { return eng->clock().unscaled_time(); });
    if (drop.empty()) return t;
    // The filter is the outermost layer: a dropped command never reaches the lossy transport or
    // the network.
    return std::make_unique<CommandFilter>(std::move(t), drop);
  });
  object->add_component<lobby::NetworkManagerLink>();
  auto* advertiser = object->add_component<lobby::LanAdvertiser>();
  // With no destination given, the advertisement goes to a loopback port and stays on this
  // machine.
  advertiser->Destinations = {options.advertise_to.empty() ? std::string("127.0.0.1:9") : options.advertise_to};
}

// Members go in reverse order, so the engine is destroyed before the profile directory it was
// given. manager_ is not owned here; it belongs to an object in the engine's scene.
MatchPeer::~MatchPeer() = default;

// Looked up on each call, because the controller belongs to the current scene and a kept pointer
// would not survive a change of map. Null when the scene has no such object, as may be the case
// outside a match.
game::GameControl* MatchPeer::gc() const {
  engine::GameObject* o = engine_->scene().find_path("/_Game Setup");
  return o ? o->get_component<game::GameControl>() : nullptr;
}

game::UI* MatchPeer::ui() const {
  engine::GameObject* o = engine_->scene().find_path("/Canvas");
  return o ? o->get_component<game::UI>() : nullptr;
}

std::vector<game::PlayerMultiplayer*> MatchPeer::players() const {
  return engine_->scene().find_components<game::PlayerMultiplayer>(true);
}

game::PlayerMultiplayer* MatchPeer::local() const {
  // A player being destroyed can still be listed. Skipping it keeps in_match() from counting a
  // tank that is on its way out.
  for (auto* p : players())
    if (p->is_local_player() && !p->game_object().is_destroying()) return p;
  return nullptr;
}

// `other` usually belongs to another peer. Its network id is the link between the two engines: the
// id is read there and looked up in this peer's scene. Null when the object has no identity or
// this peer holds no copy.
game::PlayerMultiplayer* MatchPeer::copy_of(const game::PlayerMultiplayer& other) const {
  const auto* id = other.game_object().get_component<engine::net::NetworkIdentity>();
  engine::GameObject* o = id ? engine::net::network_objects(engine_->scene()).find_object(id->net_id()) : nullptr;
  return o ? o->get_component<game::PlayerMultiplayer>() : nullptr;
}

game::PlayerMultiplayer* MatchPeer::named(const std::string& object_name) const {
  for (auto* p : players())
    if (p->game_object().name() == object_name && !p->game_object().is_destroying()) return p;
  return nullptr;
}

// The map alone is not enough, since a peer can have loaded it before its own player arrives.
bool MatchPeer::in_match() const { return engine_->scene().name() == options_.map && local() != nullptr; }

// ---- the match ----------------------------------------------------------------------------

MatchTest::MatchTest() { testing_support::use_loopback_only(); }

MatchTest::~MatchTest() {
  // Clients first, then the host: each closes its own connections.
  while (!peers.empty()) peers.pop_back();
}

// The peers take turns after each single frame, so messages and replies can cross as the match
// goes on. Nothing run inside a frame may add or remove peers, as that would upset the loop over
// the list.
void MatchTest::frames(int n) {
  for (int i = 0; i < n; ++i) {
    for (auto& p : peers) p->eng().run_frame();
  }
}

void shell_hits(MatchPeer& server, const std::string& shooter, engine::GameObject& target) {
  engine::Engine::Scope scope(server.eng());
  engine::GameObject* shell =
      server.eng().scene().instantiate(server.eng().assets().load_template("templates/network_shell.json")->prototype(),
                                       target.transform().position() + engine::Vec3(0, 1, 0), engine::Quat::identity());
  // The name is what carries the shooter: for "Ann" the shell is "Bullet Ann". It has to be set
  // before the trigger is reported.
  shell->set_name("Bullet " + shooter);
  if (auto* player = target.get_component<game::Player>()) {
    player->on_trigger_enter(*shell);
    // Cleared so that a second call in the same frame counts as a new hit.
    player->ishit = false;
  } else if (auto* bot = target.get_component<game::Enemy>()) {
    bot->on_trigger_enter(*shell);
    // A bot with no health left keeps its Dying state, so its death runs its course.
    if (bot->Health > 0) bot->Dying = false;  // past the immunity of shells arriving together
  }
}

void shell_hits(MatchPeer& server, const std::string& shooter, game::PlayerMultiplayer& victim) {
  shell_hits(server, shooter, victim.game_object());
}

bool MatchTest::run_until(const std::function<bool()>& done, double seconds) {
  // The limit counts frames at 60 a second, so 5 s are 300 frames whatever the real time. The
  // condition is tested before each frame and once after the last, so a result reached in the
  // final frame still counts.
  for (int i = 0; i < int(seconds * 60); ++i) {
    if (done()) return true;
    frames(1);
  }
  return done();
}

// The returned reference stays good when more peers join: the list holds pointers, so growing it
// does not move the peers.
MatchPeer& MatchTest::host(PeerOptions options) {
  peers.push_back(std::make_unique<MatchPeer>(options, network));
  MatchPeer& h = *peers.back();
  {
    // The scope closes before run_until(), which runs frames of every engine.
    engine::Engine::Scope scope(h.eng());
    EXPECT_TRUE(h.manager()->start_host());
  }
  EXPECT_TRUE(run_until([&] { return h.in_match(); })) << "the host never played on " << options.map;
  frames(2);
  return h;
}

MatchPeer& MatchTest::add_client(PeerOptions options) {
  peers.push_back(std::make_unique<MatchPeer>(options, network));
  MatchPeer& c = *peers.back();
  // The first peer has to be the host, already started, for its port to be the right one.
  c.manager()->network_port = peers.front()->manager()->network_port;
  engine::Engine::Scope scope(c.eng());
  EXPECT_TRUE(c.manager()->start_client());
  return c;
}

MatchPeer& MatchTest::join(PeerOptions options) {
  // in_match() compares the scene with options.map. With the default "Arena" kept, a client of a
  // host on "1-Hills" would wait the full 5 s and be reported as never joined.
  options.map = peers.front()->options().map;
  MatchPeer& c = add_client(options);
  EXPECT_TRUE(run_until([&] { return c.in_match(); })) << options.username << " never joined";
  frames(3);
  return c;
}

MatchPeer& MatchTest::join(const std::string& username) {
  PeerOptions o;
  o.username = username;
  return join(o);
}

// Peers are compared by address, and the match is destroyed along with its engine. References to
// it are invalid afterwards.
void MatchTest::remove_peer(MatchPeer& peer) {
  std::erase_if(peers, [&](const std::unique_ptr<MatchPeer>& p) { return p.get() == &peer; });
}

}  // namespace match_test
