#include "engine/ops/health_endpoint.h"

#include "engine/log/log.h"
#include "engine/ops/metrics_text.h"

namespace engine {

HealthEndpoint::HealthEndpoint(HealthEndpointSettings settings, std::unique_ptr<HttpServer> http)
    : settings_(std::move(settings)), http_(std::move(http)) {}

HealthEndpoint::~HealthEndpoint() = default;

std::unique_ptr<HealthEndpoint> HealthEndpoint::start(const HealthEndpointSettings& settings, ServerFigures& figures) {
  HttpServerSettings http;
  http.address = settings.address;
  http.port = settings.port;
  std::string error;
  auto server = HttpServer::start(http, error);
  if (!server) {
    log_error("Health and metrics cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " +
              error);
    return nullptr;
  }
  const double stall = settings.stall_seconds;
  const std::string version = settings.version;
  auto verdict_response = [](const HealthVerdict& v) { return HttpResponse{v.status, v.body}; };
  server->route("/healthz", [&figures, stall, verdict_response] {
    return verdict_response(health_verdict(figures.snapshot(), stall));
  });
  server->route("/readyz", [&figures, stall, verdict_response] {
    return verdict_response(readiness_verdict(figures.snapshot(), stall));
  });
  server->route("/metrics", [&figures, version] {
    return HttpResponse{200, metrics_text(figures.snapshot(), version), "text/plain; version=0.0.4; charset=utf-8"};
  });
  log_info("Health and metrics on http://" + settings.address + ":" + std::to_string(server->port()) +
           " (/healthz, /readyz, /metrics)");
  return std::unique_ptr<HealthEndpoint>(new HealthEndpoint(settings, std::move(server)));
}

}  // namespace engine
