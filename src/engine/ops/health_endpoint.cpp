#include "engine/ops/health_endpoint.h"

#include "engine/http/http_service.h"
#include "engine/log/log.h"
#include "engine/ops/metrics_text.h"

namespace engine {

namespace {

// Probes and scrapes are few and small: a connection silent for 2 s is closed, 8 at once from
// one address and 32 in all, no request bodies worth the name.
http::ServiceSettings service_settings(const HealthEndpointSettings& settings) {
  http::ServiceSettings s;
  s.address = settings.address;
  s.port = settings.port;
  s.threads = 0;  // served on the server's own loop
  s.max_body = 64;  // none is needed; a small one is read and answered 405
  s.timeout_seconds = 2;
  s.max_connections = 32;
  s.max_connections_per_address = 8;
  return s;
}

http::ServiceResponse plain(int status, std::string body, std::string type = "text/plain; charset=utf-8") {
  // One request a connection: no client keeps one open between probes.
  return {status, std::move(body), std::move(type), {{"Connection", "close"}}};
}

}  // namespace

HealthEndpoint::HealthEndpoint(HealthEndpointSettings settings, std::unique_ptr<http::Service> http)
    : settings_(std::move(settings)), http_(std::move(http)) {}

HealthEndpoint::~HealthEndpoint() = default;

int HealthEndpoint::port() const { return http_->port(); }
int HealthEndpoint::wait_fd() const { return http_->wait_fd(); }
std::optional<double> HealthEndpoint::seconds_until_due() const { return http_->seconds_until_due(); }
void HealthEndpoint::serve() { http_->serve(); }

std::unique_ptr<HealthEndpoint> HealthEndpoint::start(const HealthEndpointSettings& settings, ServerFigures& figures) {
  const double stall = settings.stall_seconds;
  const std::string version = settings.version;
  auto answer = [&figures, stall, version](const http::ServiceRequest& request) {
    if (request.method != "GET" && request.method != "HEAD") return plain(405, "only GET\n");
    if (request.path == "/healthz") {
      const HealthVerdict v = health_verdict(figures.snapshot(), stall);
      return plain(v.status, v.body);
    }
    if (request.path == "/readyz") {
      const HealthVerdict v = readiness_verdict(figures.snapshot(), stall);
      return plain(v.status, v.body);
    }
    if (request.path == "/metrics")
      return plain(200, metrics_text(figures.snapshot(), version), "text/plain; version=0.0.4; charset=utf-8");
    return plain(404, "not found\n");
  };
  std::string error;
  auto service = http::Service::start(service_settings(settings), answer, error);
  if (!service) {
    log_error("Health and metrics cannot listen on " + settings.address + ":" + std::to_string(settings.port) + ": " +
              error);
    return nullptr;
  }
  log_info("Health and metrics on http://" + settings.address + ":" + std::to_string(service->port()) +
           " (/healthz, /readyz, /metrics)");
  return std::unique_ptr<HealthEndpoint>(new HealthEndpoint(settings, std::move(service)));
}

}  // namespace engine
