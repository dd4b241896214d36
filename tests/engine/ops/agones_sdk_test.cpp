// The Agones sidecar's calls, against a stand-in sidecar on loopback: health pings only while
// the loop ticks, ready and shutdown once each, failed calls tried again and logged once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <httplib.h>

#include "engine/log/log.h"
#include "engine/ops/agones_sdk.h"

namespace {

using engine::AgonesSdk;
using engine::ServerFigures;

// Takes the sidecar's calls and counts them; the first `refusals` calls answer 500.
class StandInSidecar {
 public:
  explicit StandInSidecar(int refusals = 0) : refusals_(refusals) {
    server_.Post(R"(/(ready|health|shutdown))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      if (refusals_ > 0) {
        --refusals_;
        res.status = 500;
        return;
      }
      calls_.push_back(req.path);
      res.set_content("{}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StandInSidecar() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  int count(const std::string& path) {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), path));
  }
  // Waits (10 s at most: a bound, not a measurement) until `path` came `n` times.
  bool wait_for(const std::string& path, int n) {
    for (int i = 0; i < 1000; ++i) {
      if (count(path) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
  int refusals_;
  int port_ = 0;
};

AgonesSdk::Settings quick(int port) {
  AgonesSdk::Settings s;
  s.port = port;
  s.health_period = 0.02;
  return s;
}

TEST(AgonesSdk, HealthPingsOnlyWhileTheLoopTicks) {
  StandInSidecar sidecar;
  ServerFigures figures;
  figures.record_tick(0.001);
  {
    AgonesSdk sdk(quick(sidecar.port()), figures);
    ASSERT_TRUE(sidecar.wait_for("/health", 3));

    // The loop stops: no more pings (a ready call afterwards shows the thread still runs).
    figures.reset();
    figures.record_tick(0.001, engine::OpsClock::now() - std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let a ping under way land
    const int before = sidecar.count("/health");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ten periods
    sdk.ready();
    ASSERT_TRUE(sidecar.wait_for("/ready", 1));
    EXPECT_EQ(sidecar.count("/health"), before);
  }
}

TEST(AgonesSdk, ReadyAndShutdownGoOnceAndShutdownIsSentBeforeTheEnd) {
  StandInSidecar sidecar;
  ServerFigures figures;  // never ticks: only the calls asked for
  {
    AgonesSdk sdk(quick(sidecar.port()), figures);
    sdk.ready();
    sdk.ready();
    ASSERT_TRUE(sidecar.wait_for("/ready", 1));
    sdk.shutdown();
    sdk.shutdown();
    sdk.ready();
  }  // the destructor waits for the shutdown to go out
  EXPECT_EQ(sidecar.calls(), (std::vector<std::string>{"/ready", "/shutdown"}));
}

TEST(AgonesSdk, AFailedCallIsTriedAgainAndLoggedOnce) {
  StandInSidecar sidecar(/*refusals=*/3);
  ServerFigures figures;
  engine::LogCapture log;
  {
    AgonesSdk sdk(quick(sidecar.port()), figures);
    sdk.ready();
    ASSERT_TRUE(sidecar.wait_for("/ready", 1));
  }
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("Agones sidecar did not take /ready: status 500"), std::string::npos);
  EXPECT_TRUE(log.has_info_containing("Agones sidecar answers again"));
}

TEST(AgonesSdk, OnlyUnderAgones) {
  const char* old = std::getenv("AGONES_SDK_HTTP_PORT");
  const std::string saved = old ? old : "";
  ServerFigures figures;
  engine::LogCapture log;
  ::unsetenv("AGONES_SDK_HTTP_PORT");
  EXPECT_FALSE(AgonesSdk::from_environment(figures));
  ::setenv("AGONES_SDK_HTTP_PORT", "ninety", 1);
  EXPECT_FALSE(AgonesSdk::from_environment(figures));
  EXPECT_TRUE(log.has_error_containing("AGONES_SDK_HTTP_PORT is not a port: \"ninety\""));
  StandInSidecar sidecar;
  ::setenv("AGONES_SDK_HTTP_PORT", std::to_string(sidecar.port()).c_str(), 1);
  EXPECT_TRUE(AgonesSdk::from_environment(figures));
  if (old)
    ::setenv("AGONES_SDK_HTTP_PORT", saved.c_str(), 1);
  else
    ::unsetenv("AGONES_SDK_HTTP_PORT");
}

}  // namespace
