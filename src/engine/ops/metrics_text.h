// The server's figures as operators read them: the Prometheus text format for /metrics, the
// health verdict for /healthz and the readiness verdict for /readyz.
#pragma once

#include <string>

#include "engine/ops/server_figures.h"

namespace engine {

// Every figure present in the snapshot, with its HELP and TYPE lines; absent figures are left
// out. `version` labels the always-present ironcog_info line.
std::string metrics_text(const FiguresSnapshot& figures, const std::string& version);

struct HealthVerdict {
  int status = 200;  // 200 yes, 503 no
  std::string body;  // a word ("ok", "starting", ...) and a new line
};

// Liveness: alive while the main loop has ticked within `stall_seconds`, draining too ("ok" or
// "draining", 200: a server that drains must not be restarted before its players have gone);
// not while it has not ticked yet ("starting") or has stalled ("stalled").
HealthVerdict health_verdict(const FiguresSnapshot& figures, double stall_seconds);
// Readiness: 200 "ready" only while it hosts a match and does not drain; else 503 "starting",
// "stalled", "draining" or "not hosting" (its lobby, before it hosts).
HealthVerdict readiness_verdict(const FiguresSnapshot& figures, double stall_seconds);

}  // namespace engine
