// Tells the Agones sidecar next to a game server how the server is: ready for players, healthy
// (while its loop ticks), shutting down. Agones runs the sidecar in the server's pod and gives
// the server its local HTTP port in AGONES_SDK_HTTP_PORT; outside Agones nothing is sent. The
// calls go out from a thread of its own, so the game's loop never waits on the sidecar.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/ops/server_figures.h"

namespace engine {

class AgonesSdk {
 public:
  struct Settings {
    int port = 9358;             // the sidecar's HTTP port, on 127.0.0.1
    double health_period = 2;    // seconds between health pings
    double stall_seconds = 10;   // a loop silent for longer gets no pings (Agones replaces the server)
  };

  // A client when AGONES_SDK_HTTP_PORT names a port; nothing otherwise (an error line when it
  // is set but not a port).
  static std::unique_ptr<AgonesSdk> from_environment(ServerFigures& figures);

  AgonesSdk(const Settings& settings, ServerFigures& figures);
  ~AgonesSdk();  // sends what is still due (a shutdown first of all), then stops its thread
  AgonesSdk(const AgonesSdk&) = delete;
  AgonesSdk& operator=(const AgonesSdk&) = delete;

  // The server takes players now (Agones may hand it out). Once; later calls do nothing.
  void ready();
  // The server has stopped serving: Agones ends its pod. Once.
  void shutdown();

 private:
  void run();
  bool post(const char* path);

  Settings settings_;
  ServerFigures& figures_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool ready_due_ = false, ready_sent_ = false;
  bool shutdown_due_ = false, shutdown_sent_ = false;
  bool stopping_ = false;
  bool failing_ = false;  // the last call failed (logged once until one succeeds)
  std::thread thread_;
};

}  // namespace engine
