// A hostile client against a match server, all in one process on loopback: the server (the
// dedicated server's path: its lobby hosts 1-Hills by itself), an honest player watching, and
// a client that joins like any other and then, for a while, sends every remote call of every
// networked object it sees the wrong way: commands on objects it does not own, client calls to
// the server, calls nobody has, spoofed names, out-of-range and oversized arguments, truncated,
// empty and unknown messages, and floods of valid calls on its own objects. The server must
// keep its tick, refuse every message it should (counted, one for one), close the client after
// its repeated offences (it joins again and goes on), and the watching player must see nothing
// of it. The run lasts IRONCOG_HOSTILE_SECONDS (5 in the suite; scripts/hostile-minute.sh runs
// the full minute).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/net/wire_writer.h"
#include "engine/net/enet_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/protocol.h"
#include "engine/os/udp.h"
#include "engine/prefs/preference_store.h"
#include "lobby/server_settings.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;
using namespace engine::net;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

int free_port() {
  os::UdpListener probe;
  return probe.start(0) ? probe.port() : 0;
}

double run_seconds() {
  const char* s = std::getenv("IRONCOG_HOSTILE_SECONDS");
  const double v = s ? std::atof(s) : 0;
  return v > 0 ? v : 5;
}

// The hostile client's transport: ENet underneath, with a way to send what no honest client
// would, and a count of the times the server closed it for its offences.
struct Tap {
  struct Transport final : net::Transport {
    Tap& tap;
    net::EnetTransport inner;
    explicit Transport(Tap& t) : tap(t) { tap.current = this; }
    ~Transport() override {
      if (tap.current == this) tap.current = nullptr;
    }
    bool listen(std::uint16_t port, std::size_t max_peers) override { return inner.listen(port, max_peers); }
    std::optional<net::PeerId> connect(const os::Endpoint& server, std::uint32_t code) override {
      auto peer = inner.connect(server, code);
      if (peer) this->server = *peer;
      return peer;
    }
    bool send(net::PeerId p, net::Channel c, std::span<const std::uint8_t> m) override { return inner.send(p, c, m); }
    void disconnect(net::PeerId p, net::CloseReason r) override { inner.disconnect(p, r); }
    std::optional<net::TransportEvent> poll() override {
      auto e = inner.poll();
      if (e && e->kind == net::TransportEvent::Kind::Disconnected &&
          e->code == static_cast<std::uint32_t>(net::CloseReason::Misbehaved))
        ++tap.closed_for_offences;
      return e;
    }
    void flush() override { inner.flush(); }
    void close() override { inner.close(); }
    int round_trip_ms(net::PeerId p) const override { return inner.round_trip_ms(p); }
    std::optional<os::Endpoint> remote_address(net::PeerId p) const override { return inner.remote_address(p); }
    std::uint16_t port() const override { return inner.port(); }
    net::TransportStats stats() const override { return inner.stats(); }
    net::PeerId server = 0;
  };
  Transport* current = nullptr;
  int closed_for_offences = 0;
  bool send(std::span<const std::uint8_t> message) {
    return current && current->send(current->server, net::Channel::World, message);
  }
};

// How the arguments of a crafted call are filled.
enum class Arguments { Honest, OutOfRange, Spoofed, Oversized };

struct Crafting {
  std::mt19937 random{20261224};
  std::string spoofed_name;        // another player's name
  std::uint32_t spoofed_object = 0;  // another player's object

  void write_value(WireWriter& w, const TypeDesc& type, Arguments how) {
    const float odd_floats[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(), 3e38f, -1e30f};
    auto odd = [&] { return odd_floats[random() % 5]; };
    const bool out = how == Arguments::OutOfRange;
    switch (type.type) {
      case ValueType::Bool: return w.write_bool(random() % 2);
      case ValueType::Int:
        return w.write_packed_i32(out ? (random() % 2 ? std::numeric_limits<std::int32_t>::max()
                                                       : std::numeric_limits<std::int32_t>::min())
                                      : 1);
      case ValueType::Float: return w.write_f32(out ? odd() : 1.0f);
      case ValueType::Double: return w.write_f64(out ? std::numeric_limits<double>::quiet_NaN() : 1.0);
      case ValueType::String:
        if (how == Arguments::Oversized) {
          w.write_packed_u32(2000);
          w.write_bytes(std::vector<std::uint8_t>(2000, 'A'));
          return;
        }
        w.write_string(how == Arguments::Spoofed ? spoofed_name : "hostile");
        return;
      case ValueType::Vec2: return w.write_vec2(out ? Vec2{odd(), odd()} : Vec2{});
      case ValueType::Vec3: return w.write_vec3(out ? Vec3{odd(), odd(), odd()} : Vec3{});
      case ValueType::Quat: return w.write_quat(out ? Quat{odd(), odd(), odd(), odd()} : Quat{});
      case ValueType::Color: return w.write_color(out ? Color{odd(), odd(), odd(), odd()} : Color{});
      case ValueType::Object:
      case ValueType::Component: return w.write_packed_u32(how == Arguments::Spoofed ? spoofed_object : 0);
      case ValueType::List:
        // Oversized: a count no message could hold.
        return w.write_u16(how == Arguments::Oversized ? 65535 : 0);
      default: return w.write_u8(0);
    }
  }

  std::vector<std::uint8_t> call(net::MessageType type, const OperationInfo& op, std::uint32_t net_id, Arguments how) {
    WireWriter w;
    w.write_u8(static_cast<std::uint8_t>(type));
    w.write_packed_i32(op.remote_id);
    w.write_packed_u32(net_id);
    for (const TypeDesc& p : op.params) write_value(w, p, how);
    return {w.bytes().begin(), w.bytes().end()};
  }
};

bool has_unbounded_param(const OperationInfo& op) {
  return std::any_of(op.params.begin(), op.params.end(),
                     [](const TypeDesc& t) { return t.type == ValueType::String || t.type == ValueType::List; });
}

// One remote call of a networked object, as the hostile client sees it.
struct Target {
  std::uint32_t net_id;
  const OperationInfo* call;
  bool own;
};

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Every networked object's place and replicated numbers are finite.
std::string first_non_finite(Engine& eng) {
  for (NetworkIdentity* id : engine::net::network_objects(eng.scene()).all()) {
    if (!finite(id->transform().position())) return id->game_object().name() + "'s position";
    for (Component* b : id->networked_behaviours())
      for (const FieldInfo* f : b->class_info().replicated_fields()) {
        const Value v = f->get(*b);
        if (auto x = v.get_if<float>(); x && !std::isfinite(*x)) return id->game_object().name() + "." + f->name;
        if (auto p = v.get_if<Vec3>(); p && !finite(*p)) return id->game_object().name() + "." + f->name;
      }
  }
  return {};
}

class HostileClientTest : public ::testing::Test {
 protected:
  HostileClientTest() { testing_support::use_loopback_only(); }

  std::unique_ptr<Engine> game(const std::string& name, bool server) {
    app::Options o;
    o.headless = true;
    o.server = server;
    o.profile = (dir.path() / name).string();
    if (server) {
      lobby::ServerSettings settings;
      settings.map = 1;
      settings.max_players = 9;
      settings.bots = 0;  // the test puts its own bots in
      settings.port = port;
      settings.advertise = {"127.0.0.1:" + std::to_string(free_port())};
      o.server_settings = settings;
    }
    auto eng = app::make_engine(o);
    eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
    if (server) eng->prefs().set_int("Server", 1);
    else eng->prefs().set_string("Username", name);  // each player its own name
    eng->scenes().load_now(3);  // the lobby
    return eng;
  }

  // Runs every game's frame in turn (as processes would), with the server's frame timed.
  void frame() {
    const auto start = Clock::now();
    server->run_frame();
    const double took = seconds_since(start);
    server_frames.push_back(took);
    for (Engine* e : {observer.get(), hostile.get()})
      if (e) e->run_frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  template <class F>
  bool frames_until(F done, double limit) {
    const auto start = Clock::now();
    while (!done() && seconds_since(start) < limit) frame();
    return done();
  }
  static net::NetworkManager* manager(Engine& e) { return net::NetworkManager::find(e); }
  void join(Engine& e) {
    net::NetworkManager* m = manager(e);
    m->network_address = "127.0.0.1";
    m->network_port = port;
    m->start_client();
  }
  bool in_match(Engine& e) {
    net::NetworkManager* m = manager(e);
    return e.scene().name() == "1-Hills" && m && m->is_client_connected() && m->local_connection() > 0;
  }

  testing_support::TempDir dir;
  int port = free_port();
  std::unique_ptr<Engine> server, observer, hostile;
  std::vector<double> server_frames;
  LogCapture log;
};

double mean(const std::vector<double>& v, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < v.size(); ++i) sum += v[i];
  return v.size() > from ? sum / double(v.size() - from) : 0;
}

TEST_F(HostileClientTest, TheServerRefusesEveryBadCallKeepsItsTickAndOthersSeeNothing) {
  server = game("server", true);
  ASSERT_TRUE(frames_until([&] { return server->scene().name() == "1-Hills" && manager(*server)->is_server_active(); }, 20));
  net::NetworkManager& host = *manager(*server);

  // Two bots of the server's own, as the match keeps: objects nobody else may command.
  ASSERT_GE(host.spawnable_templates.size(), 2u);  // the bot tank is the second
  for (int n = 1; n <= 2; ++n) {
    InstantiateOptions at;
    at.position = Vec3{float(n) * 6, 4, 0};
    GameObject* bot = server->scene().instantiate(host.spawnable_templates[1]->prototype(), at);
    ASSERT_TRUE(bot);
    bot->set_name("Player Bot_" + std::to_string(n));
    ASSERT_TRUE(host.spawn(*bot));
  }

  observer = game("Watcher", false);
  join(*observer);
  ASSERT_TRUE(frames_until([&] { return in_match(*observer); }, 20));

  Tap tap;
  hostile = game("Hostile", false);
  manager(*hostile)->set_transport_factory(
      [&tap] { return std::unique_ptr<net::Transport>(std::make_unique<Tap::Transport>(tap)); });
  join(*hostile);
  ASSERT_TRUE(frames_until([&] { return in_match(*hostile); }, 20));

  // A calm second first: the server's own pace, and what the watcher receives when nobody attacks.
  const std::size_t calm_from = server_frames.size();
  const auto observer_before = manager(*observer)->traffic().bytes_received;
  frames_until([] { return false; }, 1.0);
  const double calm_mean = mean(server_frames, calm_from);
  const auto calm_bytes = manager(*observer)->traffic().bytes_received - observer_before;
  const std::uint64_t refused_before = host.refused_messages();

  // The watcher's name and tank, for the spoofed arguments.
  Crafting craft;
  for (NetworkIdentity* id : engine::net::network_objects(observer->scene()).all()) {
    if (!id->is_local_player()) continue;
    craft.spoofed_name = id->game_object().name();
    craft.spoofed_object = id->net_id();
  }
  if (craft.spoofed_name.empty()) craft.spoofed_name = "Player Watcher";

  // What the hostile client sends that the server must refuse, in its current connection.
  int refusable_this_session = 0, refusable_total = 0, sessions = 1;
  std::uint64_t valid_sent = 0;
  int closes_seen = 0;
  auto refusable = [&](const std::vector<std::uint8_t>& message) {
    if (tap.send(message)) ++refusable_this_session, ++refusable_total;
  };

  const double length = run_seconds();
  const std::size_t attack_from = server_frames.size();
  const auto observer_at_attack = manager(*observer)->traffic().bytes_received;
  const auto attack_start = Clock::now();
  std::string non_finite;
  bool spoofed_shell_seen = false, spoofed_name_taken = false;
  while (seconds_since(attack_start) < length) {
    if (tap.closed_for_offences > closes_seen) {
      // Closed for its offences: every one of them was counted. It joins again and goes on.
      closes_seen = tap.closed_for_offences;
      EXPECT_GE(refusable_this_session, net::kMaxOffences);
      refusable_this_session = 0;
    }
    if (!in_match(*hostile)) {
      if (!manager(*hostile)->is_client_active() && hostile->scene().name() == "Lobby") {
        join(*hostile);
        ++sessions;
      }
      frame();
      continue;
    }
    // It waits until it has every object the watcher has, as a player would before it acts.
    if (engine::net::network_objects(hostile->scene()).all().size() < engine::net::network_objects(observer->scene()).all().size()) {
      frame();
      continue;
    }
    std::vector<Target> targets;
    for (NetworkIdentity* id : engine::net::network_objects(hostile->scene()).all()) {
      if (id->net_id() == 0 || id->game_object().is_destroying()) continue;
      const bool own = id->owner() == manager(*hostile)->local_connection();
      for (Component* b : id->networked_behaviours())
        for (const OperationInfo* call : b->class_info().remote_calls()) targets.push_back({id->net_id(), call, own});
    }
    // A burst a frame, each kind in turn.
    for (int i = 0; i < 24 && refusable_this_session < net::kMaxOffences * 3; ++i) {
      switch ((i + sessions) % 8) {
        case 0:  // a command on an object of someone else's
          for (const Target& t : targets)
            if (!t.own && t.call->remote == RemoteKind::Command && t.call->requires_owner) {
              refusable(craft.call(net::MessageType::Command, *t.call, t.net_id, Arguments::Honest));
              break;
            }
          break;
        case 1:  // the wrong side: a client call sent to the server
          for (const Target& t : targets)
            if (t.call->remote == RemoteKind::ClientCall) {
              refusable(craft.call(net::MessageType::ClientCall, *t.call, t.net_id, Arguments::Honest));
              break;
            }
          break;
        case 2:  // a call nobody has, on an object that exists
          if (!targets.empty()) {
            WireWriter w;
            w.write_u8(static_cast<std::uint8_t>(net::MessageType::Command));
            w.write_packed_i32(0x7eadbeef);
            w.write_packed_u32(targets[craft.random() % targets.size()].net_id);
            refusable({w.bytes().begin(), w.bytes().end()});
          }
          break;
        case 3: {  // a message of a kind a client never sends, with random bytes
          std::vector<std::uint8_t> m(1 + craft.random() % 40);
          for (auto& b : m) b = std::uint8_t(craft.random());
          static constexpr std::uint8_t kClientKinds[] = {5, 14, 16};
          while (std::find(std::begin(kClientKinds), std::end(kClientKinds), m[0]) != std::end(kClientKinds)) ++m[0];
          refusable(m);
          break;
        }
        case 4:  // empty
          refusable({});
          break;
        case 5:  // truncated: a call that may be made, cut inside its arguments
          for (const Target& t : targets)
            if (t.call->remote == RemoteKind::Command && (t.own || !t.call->requires_owner) && !t.call->params.empty()) {
              auto m = craft.call(net::MessageType::Command, *t.call, t.net_id, Arguments::Honest);
              WireWriter head;
              head.write_u8(0);
              head.write_packed_i32(t.call->remote_id);
              head.write_packed_u32(t.net_id);
              m.resize(head.size() + craft.random() % (m.size() - head.size()));
              refusable(m);
              break;
            }
          break;
        case 6:  // oversized strings and arrays in a call that may be made
          for (const Target& t : targets)
            if (t.call->remote == RemoteKind::Command && (t.own || !t.call->requires_owner) && has_unbounded_param(*t.call)) {
              refusable(craft.call(net::MessageType::Command, *t.call, t.net_id, Arguments::Oversized));
              break;
            }
          break;
        case 7:  // on its own objects: a flood of valid calls, out-of-range values, spoofed names
          for (const Target& t : targets)
            if (t.own && t.call->remote == RemoteKind::Command) {
              for (Arguments how : {Arguments::Honest, Arguments::OutOfRange, Arguments::Spoofed})
                valid_sent += tap.send(craft.call(net::MessageType::Command, *t.call, t.net_id, how));
            }
          break;
      }
    }
    frame();
    if (non_finite.empty()) non_finite = first_non_finite(*server);
    if (non_finite.empty()) non_finite = first_non_finite(*observer);
    // The watcher's name is its own: no shell fired in it, no second object going by it.
    int named_as_watcher = 0;
    server->scene().for_each_object([&](GameObject& o) {
      if (o.name() == "Bullet " + craft.spoofed_name.substr(craft.spoofed_name.find(' ') + 1)) spoofed_shell_seen = true;
      named_as_watcher += o.name() == craft.spoofed_name && !o.is_destroying();
    });
    if (named_as_watcher > 1) spoofed_name_taken = true;
  }
  const double attack_seconds = seconds_since(attack_start);
  const double attack_mean = mean(server_frames, attack_from);
  double attack_worst = 0;
  for (std::size_t i = attack_from; i < server_frames.size(); ++i) attack_worst = std::max(attack_worst, server_frames[i]);
  const auto attack_bytes = manager(*observer)->traffic().bytes_received - observer_at_attack;
  // Let what is in flight arrive.
  frames_until([] { return false; }, 0.5);
  if (tap.closed_for_offences > closes_seen) {
    closes_seen = tap.closed_for_offences;
    refusable_this_session = 0;
  }

  // The server refused every bad message it read: a full count for each closed connection,
  // and each one of the connection still open.
  const std::uint64_t refused = host.refused_messages() - refused_before;
  EXPECT_GE(closes_seen, 1) << "repeated offences close the connection";
  EXPECT_EQ(refused, std::uint64_t(closes_seen) * net::kMaxOffences + std::uint64_t(refusable_this_session))
      << refusable_total << " refusable messages sent in " << sessions << " connections";
  EXPECT_LE(refusable_this_session, net::kMaxOffences);

  // It kept its tick.
  EXPECT_LT(attack_mean, calm_mean * 3 + 0.004) << "calm " << calm_mean << " s a frame";
  EXPECT_LT(attack_worst, 0.25);

  // Nothing it should not take: no value beyond reason anywhere, no shell in another's name.
  EXPECT_EQ(non_finite, "");
  EXPECT_FALSE(spoofed_shell_seen);
  EXPECT_FALSE(spoofed_name_taken);

  // The watcher stayed in the match, read nothing malformed, and heard no more than a player
  // joining and leaving now and then adds to a calm match.
  EXPECT_TRUE(in_match(*observer));
  EXPECT_FALSE(log.has_error_containing("Dropped a message from the server"));
  const double calm_rate = double(calm_bytes), attack_rate = double(attack_bytes) / attack_seconds;
  EXPECT_LT(attack_rate, calm_rate * 2 + 4096 * double(sessions) / attack_seconds)
      << calm_bytes << " bytes in the calm second, " << attack_bytes << " in " << attack_seconds << " s of attack";
  std::printf("hostile client: %.1f s, %d connections closed for offences, %llu messages refused, %llu valid calls on "
              "its own objects; server frame %.2f ms (calm %.2f ms, worst %.1f ms); watcher %.0f bytes/s (calm %.0f)\n",
              attack_seconds, closes_seen, static_cast<unsigned long long>(refused),
              static_cast<unsigned long long>(valid_sent), attack_mean * 1000, calm_mean * 1000, attack_worst * 1000,
              attack_rate, calm_rate);
}

}  // namespace
