// The dedicated server's small HTTP endpoint for operators: GET /healthz (liveness: the loop
// ticks), GET /readyz (readiness: it hosts a match and does not drain) and GET /metrics (the
// figures in the Prometheus text format). It runs on the server's own loop (an http::Service
// without threads): the loop waits on wait_fd() and calls serve() between frames, so it keeps
// no thread. One request a connection, a short time-out, few connections an address, no bodies
// and no byte ranges, so no client can hold it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/ops/server_figures.h"

namespace engine {

namespace http {
class Service;
}

struct HealthEndpointSettings {
  std::string address = "127.0.0.1";  // loopback unless the operator opens it
  int port = 0;                       // 0: any free port (tests)
  double stall_seconds = 10;          // a loop silent for longer is unhealthy
  std::string version;                // for ironcog_info
};

class HealthEndpoint {
 public:
  // Binds; on failure logs an error line and returns nothing.
  static std::unique_ptr<HealthEndpoint> start(const HealthEndpointSettings& settings,
                                               ServerFigures& figures);
  ~HealthEndpoint();
  HealthEndpoint(const HealthEndpoint&) = delete;
  HealthEndpoint& operator=(const HealthEndpoint&) = delete;

  const HealthEndpointSettings& settings() const { return settings_; }
  int port() const;
  // For the loop: what to wait on, when a time-out falls due, and the work once it is ready.
  int wait_fd() const;
  std::optional<double> seconds_until_due() const;
  void serve();

 private:
  HealthEndpoint(HealthEndpointSettings settings, std::unique_ptr<http::Service> http);
  HealthEndpointSettings settings_;
  std::unique_ptr<http::Service> http_;
};

}  // namespace engine
