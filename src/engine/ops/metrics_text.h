// The server's figures as operators read them: the Prometheus text format for /metrics, and
// the health verdict for /healthz.
#pragma once

#include <string>

#include "engine/ops/server_figures.h"

namespace engine {

// Every figure present in the snapshot, with its HELP and TYPE lines; absent figures are left
// out. `version` labels the always-present ironcog_info line.
std::string metrics_text(const FiguresSnapshot& figures, const std::string& version);

struct HealthVerdict {
  int status = 200;  // 200 healthy, 503 not
  std::string body;  // "ok", "starting", "stalled" or "draining", and a new line
};

// Healthy while the main loop has ticked within `stall_seconds`; not while it has not ticked
// yet, has stalled, or the server drains (so that no new players are sent to it).
HealthVerdict health_verdict(const FiguresSnapshot& figures, double stall_seconds);

}  // namespace engine
