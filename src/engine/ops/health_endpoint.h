// The dedicated server's small HTTP endpoint for operators: GET /healthz (the health verdict)
// and GET /metrics (the figures in the Prometheus text format). It serves from its own threads
// and only reads snapshots of the figures, so the game's loop never waits on a scrape.
#pragma once

#include <memory>
#include <string>

#include "engine/ops/server_figures.h"

namespace engine {

struct HealthEndpointSettings {
  std::string address = "127.0.0.1";  // loopback unless the operator opens it
  int port = 0;                       // 0: any free port (tests)
  double stall_seconds = 10;          // a loop silent for longer is unhealthy
  std::string version;                // for ironcog_info
};

class HealthEndpoint {
 public:
  // Binds and starts serving; on failure logs an error line and returns nothing.
  static std::unique_ptr<HealthEndpoint> start(const HealthEndpointSettings& settings,
                                               ServerFigures& figures = ServerFigures::process());
  ~HealthEndpoint();  // stops serving and waits for its threads
  HealthEndpoint(const HealthEndpoint&) = delete;
  HealthEndpoint& operator=(const HealthEndpoint&) = delete;

  const HealthEndpointSettings& settings() const;
  int port() const;  // the bound port

 private:
  struct Impl;
  explicit HealthEndpoint(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
