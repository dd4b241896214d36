// Engines on threads of their own, at the same time: two matches, each a host and a client
// joined by the in-memory network, with a screen of widgets and a frame drawn on the null
// device, run on two threads at once. Each engine keeps its own scene, handles, log,
// random draws, screen settings, fonts and replicated state; the suite runs this under
// ThreadSanitizer too (`make test-tsan`), which fails it on any state the two share unlocked.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/net/network_identity.h"
#include "engine/core/registry.h"
#include "engine/net/replicated.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/net/memory_transport.h"
#include "engine/net/network_manager.h"
#include "engine/net/network_pose.h"
#include "engine/net/register_net.h"
#include "engine/render/render_system.h"
#include "engine/render/screen.h"
#include "engine/ui/builders.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_system.h"
#include "support/engine_fixture.h"

namespace {

using namespace engine;
using engine::net::Replicated;

// A player's tank: a replicated score the server raises and a routine of its own.
class ThreadTank : public Behaviour {
 public:
  Replicated<int> Score{0};
  int frames_seen = 0;
  void on_frame() override {
    ++frames_seen;
    if (engine().scenes().active().name() != "Arena") log_error("a frame ran in another engine's scene");
  }
  static void describe(ClassBuilder<ThreadTank>& c) { c.replicated("Score", &ThreadTank::Score); }
};

void register_classes() {
  net::register_net_classes();
  register_render_classes();
  register_ui_classes();
  auto& r = ClassRegistry::instance();
  if (!r.find("ThreadTank")) r.add<ThreadTank>("ThreadTank");
}

struct Peer {
  testing_support::TempDir profile;
  std::unique_ptr<Engine> eng;
  net::NetworkManager* manager = nullptr;
  Text* caption = nullptr;

  Peer(const testing_support::TempDir& content, net::MemoryNetwork& network, const std::string& name) {
    eng = std::make_unique<Engine>(testing_support::EngineTest::default_options(profile.path()));
    eng->add_system(std::make_unique<Input>());
    eng->add_system(std::make_unique<UiSystem>());
    RenderOptions ro;
    ro.build_frames_without_window = true;
    eng->add_system(std::make_unique<RenderSystem>(*eng, ro));
    eng->scenes().set_build_list({{"Arena", (content.path() / "arena.json").string()}});
    eng->scenes().load_now("Arena");
    GameObject* o = eng->scene().create_object("NetworkManager");
    manager = o->add_component<net::NetworkManager>();
    manager->player_template = eng->assets().load_template((content.path() / "tank.json").string());
    manager->set_transport_factory([&network] { return std::unique_ptr<net::Transport>(network.make_transport()); });
    // A screen of widgets: laid out, its text rasterised into the glyph atlas, queued.
    GameObject* canvas = ui::make_canvas(eng->scene(), "Canvas");
    caption = ui::make_text(*canvas, "Caption", name, 24);
    for (int i = 0; i < 8; ++i) ui::make_button(*canvas, "Button " + std::to_string(i), name + " " + std::to_string(i));
    Screen::of(*eng).set_resolution(int(name.size()) * 100, 480, false);
  }

  std::vector<ThreadTank*> tanks() {
    std::vector<ThreadTank*> out;
    eng->scene().for_each_object([&](GameObject& g) {
      if (auto* t = g.get_component<ThreadTank>(); t && !g.is_destroying()) out.push_back(t);
    });
    return out;
  }
};

// What one match saw, checked on the test's thread afterwards.
struct Outcome {
  int client_tanks = 0;
  int client_score = -1;
  int host_screen_width = 0, client_screen_width = 0;
  std::array<int, 4> draws{};
  bool own_lines_only = false;
  std::size_t host_lines = 0;
  int frames_on_other_threads_current = 0;
};

// A host and a client, made on this thread and run here, frames in turn.
void play_match(const std::string& name, Outcome& out) {
  testing_support::TempDir content;
  content.write("arena.json", R"({"objects": [{"name": "Ground"}]})");
  content.write("tank.json", R"({"name": "Tank", "components": [
      {"type": "NetworkIdentity"}, {"type": "ThreadTank"}, {"type": "NetworkPose"}]})");
  net::MemoryNetwork network;
  Peer host(content, network, name + " host");
  Peer client(content, network, name + " client!");
  LogCapture host_log(host.eng->log());
  host.manager->network_port = 0;
  if (!host.manager->start_host()) return;
  client.manager->network_port = host.manager->network_port;
  // A dotted address connects at once; "localhost" would be looked up on a worker thread,
  // which a loaded machine may not run before the match's frames are over.
  client.manager->network_address = "127.0.0.1";
  if (!client.manager->start_client()) return;

  for (int frame = 0; frame < 240; ++frame) {
    for (Peer* p : {&host, &client}) p->eng->run_frame();
    if (frame % 20 == 0)
      for (ThreadTank* t : host.tanks()) t->Score = t->Score.get() + 1;
    {
      Engine::Scope scope(*host.eng);
      log_info(name + " host frame");
    }
    if (&Engine::current() != client.eng.get()) ++out.frames_on_other_threads_current;
  }
  // Both engines draw from the same seed; the other thread's draws never reach them.
  for (int i = 0; i < 2; ++i) {
    Engine::Scope h(*host.eng);
    out.draws[i] = Random::shared().range(0, 1 << 30);
  }
  for (int i = 2; i < 4; ++i) {
    Engine::Scope c(*client.eng);
    out.draws[i] = Random::shared().range(0, 1 << 30);
  }

  const auto tanks = client.tanks();
  out.client_tanks = int(tanks.size());
  for (ThreadTank* t : tanks) out.client_score = std::max(out.client_score, t->Score.get());
  out.host_screen_width = Screen::of(*host.eng).width();
  out.client_screen_width = Screen::of(*client.eng).width();
  // The host's channel heard its own engine's lines, none of the client's or the other thread's.
  out.own_lines_only = host_log.errors().empty();
  for (const auto& line : host_log.infos()) {
    if (line.find("host frame") == std::string::npos) continue;
    ++out.host_lines;
    if (line != name + " host frame") out.own_lines_only = false;
  }
}

TEST(EnginesOnThreads, TwoMatchesOnTwoThreadsKeepTheirOwnState) {
  testing_support::use_loopback_only();
  register_classes();  // the class registry is filled before any engine runs
  Outcome first, second;
  std::thread a([&] { play_match("North", first); });
  std::thread b([&] { play_match("South", second); });
  a.join();
  b.join();

  for (const Outcome* o : {&first, &second}) {
    EXPECT_EQ(o->client_tanks, 2) << "the client holds the host's tank and its own";
    EXPECT_EQ(o->client_score, 12) << "every raise of the host's reached the client";
    EXPECT_TRUE(o->own_lines_only);
    EXPECT_EQ(o->host_lines, 240u);
    EXPECT_EQ(o->frames_on_other_threads_current, 0) << "a frame restores the engine current on its own thread";
    EXPECT_EQ(o->draws[0], o->draws[2]) << "same seed, same draws, whatever the other thread drew";
    EXPECT_EQ(o->draws[1], o->draws[3]);
  }
  // Each engine's screen is its own: "North host" asked for 1000 pixels, "South client!" 1300.
  EXPECT_EQ(first.host_screen_width, 1000);
  EXPECT_EQ(first.client_screen_width, 1300);
  EXPECT_EQ(second.host_screen_width, 1000);
  EXPECT_EQ(second.client_screen_width, 1300);
}

}  // namespace
