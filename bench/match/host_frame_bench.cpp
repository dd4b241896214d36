// A player hosting a full match: the host's own tank, four joined players and twenty bots (25
// participants) on the largest map, every tank driving and firing, with the game's own classes
// (networked players, bots, shells, the match controller) and the host's replication. Measured:
// the host's frame, headless; and the bytes each client receives and sends a second. The
// clients are whole engines of their own in this process, joined by the in-memory network; only
// the host's frame is timed.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/prefs/preference_store.h"
#include "level/game_control.h"
#include "match/player_multiplayer.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("A player hosting a match",
                    "The frame of a player's game that hosts a match in one process, with its clients and bots.");


namespace {

constexpr const char* kMap = "9-Forest";
constexpr int kClients = 4;
constexpr int kBots = 20;
constexpr double kFrame = 1.0 / 60;
constexpr std::array<const char*, kClients> kGuests{"Ann", "Ben", "Cid", "Dot"};

class Peer {
 public:
  Peer(const std::string& name, engine::net::MemoryNetwork& network, int port) {
    dir_ = std::filesystem::temp_directory_path() / ("ironcog-host-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    app::Options o;
    o.headless = true;
    o.profile = dir_.string();
    o.exec = "bench";  // the virtual clock
    o.seed = 5;
    eng = app::make_engine(o);
    engine::Engine::Scope scope(*eng);
    eng->scenes().load_build_list(eng->assets().resolve("build_list.json"));
    auto& store = eng->prefs();
    store.set_int("Version", 1);
    store.set_string("Username", name);
    store.set_int("MatchLength", 31);  // no clock: the match goes on
    store.set_int("MaxBots", 0);       // the benchmark adds its bots itself
    engine::GameObject* object = eng->scene().create_object("NetworkManager");
    manager = object->add_component<engine::net::NetworkManager>();
    manager->network_address = "127.0.0.1";
    manager->network_port = port;
    manager->max_connections = 25;
    manager->online_scene = kMap;
    manager->player_template = eng->assets().load_template("templates/network_player_tank.json");
    manager->spawnable_templates = {manager->player_template, eng->assets().load_template("templates/bot_tank.json"),
                                    eng->assets().load_template("templates/network_shell.json")};
    manager->set_transport_factory([&network] { return std::unique_ptr<engine::net::Transport>(network.make_transport()); });
  }
  ~Peer() {
    eng.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  game::GameControl* gc() const {
    engine::GameObject* o = eng->scene().find_path("/_Game Setup");
    return o ? o->get_component<game::GameControl>() : nullptr;
  }
  // Drives in a wide circle and holds the trigger.
  void drive_and_fire(float turn) {
    auto* input = eng->system<engine::Input>();
    input->set_axis_override("Vertical", 0.7f);
    input->set_axis_override("Horizontal", turn);
    input->set_axis_override("shoot", 1);
  }

  std::unique_ptr<engine::Engine> eng;
  engine::net::NetworkManager* manager = nullptr;

 private:
  std::filesystem::path dir_;
};

struct HostedMatch {
  engine::LogCapture quiet;
  engine::net::MemoryNetwork network;
  std::unique_ptr<Peer> host;
  std::vector<std::unique_ptr<Peer>> clients;

  void clients_frame() {
    for (auto& c : clients) c->eng->run_frame();
  }
  bool ready() const {
    game::GameControl* gc = host->gc();
    return gc && int(gc->Players.size()) == 1 + kClients + kBots;
  }

  HostedMatch() {
    host = std::make_unique<Peer>("Host", network, 0);
    {
      engine::Engine::Scope scope(*host->eng);
      host->manager->start_host();
    }
    for (int i = 0; i < 600 && !host->gc(); ++i) host->eng->run_frame();
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(std::make_unique<Peer>(kGuests[size_t(i)], network, host->manager->network_port));
      engine::Engine::Scope scope(*clients.back()->eng);
      clients.back()->manager->start_client();
    }
    // Every client in; then the bots, spawned as the host's schedule would, one after another.
    for (int i = 0; i < 1200 && int(host->gc()->Players.size()) < 1 + kClients; ++i) {
      host->eng->run_frame();
      clients_frame();
    }
    game::GameControl* gc = host->gc();
    gc->MaxBots = kClients + kBots;  // bots are added while the participants number at most this
    for (int i = 0; i < kBots; ++i) {
      engine::Engine::Scope scope(*host->eng);
      gc->call_match("SpawnBot");
      host->eng->run_frame();
      clients_frame();
    }
    host->drive_and_fire(0.3f);
    for (std::size_t i = 0; i < clients.size(); ++i) clients[i]->drive_and_fire(i % 2 ? 0.4f : -0.25f);
    for (int i = 0; i < 120; ++i) {  // settle: bots find their way, shells fly
      host->eng->run_frame();
      clients_frame();
    }
  }
};

void BM_HostFrameFullMatch(benchmark::State& state) {
  HostedMatch match;
  if (!match.ready()) {
    state.SkipWithError("the match did not fill up to 25 participants");
    return;
  }
  std::uint64_t received = 0, sent = 0;
  for (auto& c : match.clients) {
    const auto t = c->manager->traffic();
    received -= t.bytes_received;
    sent -= t.bytes_sent;
  }
  std::int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    match.host->eng->run_frame();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    match.clients_frame();
    ++frames;
  }
  for (auto& c : match.clients) {
    const auto t = c->manager->traffic();
    received += t.bytes_received;
    sent += t.bytes_sent;
  }
  const double seconds = double(frames) * kFrame * double(match.clients.size());
  state.counters["participants"] = double(match.host->gc()->Players.size());
  state.counters["client_received_B_per_s"] = double(received) / seconds;
  state.counters["client_sent_B_per_s"] = double(sent) / seconds;
}
BENCHMARK(BM_HostFrameFullMatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1200);

}  // namespace

BENCHMARK_MAIN();
