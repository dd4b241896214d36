// Two engines in one process, as a host and a client in one test: each has its own
// scene, clock, log, random generators and server flag, and frames of the two may
// interleave in any order.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/math/random.h"
#include "support/engine_fixture.h"
#include "test_classes.h"

using namespace engine;

namespace {

// Notes, each frame, what the engine it runs in looks like from game code.
class EngineProbe : public Behaviour {
 public:
  std::vector<std::string> seen;
  void on_frame() override {
    const bool own = &Engine::current() == &engine();
    seen.push_back(engine().scene().name() + "/" + std::to_string(engine().clock().frame_count()) + (own ? "" : "!"));
    log_info("frame of " + name());
  }
};

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Peer {
  explicit Peer(const std::string& scene_name, bool server) {
    auto options = testing_support::EngineTest::default_options(profile.path());
    options.server = server;
    engine = std::make_unique<Engine>(options);
    engine->scenes().reset_to_empty(scene_name);
    probe = engine->scene().create_object("Probe " + scene_name)->add_component<EngineProbe>();
  }
  testing_support::TempDir profile;
  std::unique_ptr<Engine> engine;
  EngineProbe* probe = nullptr;
};

TEST(TwoEngines, EachRunsItsOwnSceneClockAndLogWhateverRanLast) {
  if (!ClassRegistry::instance().find("EngineProbe")) ClassRegistry::instance().add<EngineProbe>("EngineProbe");
  Peer host("Host", true);
  Peer client("Client", false);  // made last: current now
  LogCapture host_log(host.engine->log());

  for (Engine* e : {host.engine.get(), client.engine.get(), host.engine.get(), host.engine.get(), client.engine.get()})
    e->run_frame();

  EXPECT_EQ(host.probe->seen, (std::vector<std::string>{"Host/1", "Host/2", "Host/3"}));
  EXPECT_EQ(client.probe->seen, (std::vector<std::string>{"Client/1", "Client/2"}));
  EXPECT_EQ(host.engine->clock().frame_count(), 3u);
  EXPECT_EQ(&Engine::current(), client.engine.get()) << "a frame restores the engine that was current";

  // Each log file and channel holds its own engine's lines only.
  EXPECT_EQ(host_log.infos().size(), 3u);
  const std::string host_file = read_file(host.profile.path() / "log.txt");
  const std::string client_file = read_file(client.profile.path() / "log.txt");
  EXPECT_NE(host_file.find("frame of Probe Host"), std::string::npos);
  EXPECT_EQ(host_file.find("Probe Client"), std::string::npos);
  EXPECT_NE(client_file.find("frame of Probe Client"), std::string::npos);
  EXPECT_EQ(client_file.find("Probe Host"), std::string::npos);

  // The server flag and the random generators are each engine's own: the same seed
  // gives the same draws, however the draws of the two interleave.
  EXPECT_TRUE(host.engine->server());
  EXPECT_FALSE(client.engine->server());
  std::vector<int> a, b;
  for (int i = 0; i < 4; ++i) {
    {
      Engine::Scope s(*host.engine);
      a.push_back(Random::shared().range(0, 1000000));
    }
    Engine::Scope s(*client.engine);
    b.push_back(Random::shared().range(0, 1000000));
    b.push_back(Random::shared().range(0, 1000000));
  }
  EXPECT_EQ(a, std::vector<int>(b.begin(), b.begin() + 4));

  // Once the client goes, the host is current again.
  client.engine.reset();
  EXPECT_EQ(&Engine::current(), host.engine.get());
}

}  // namespace
