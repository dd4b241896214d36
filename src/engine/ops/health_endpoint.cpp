#include "engine/ops/health_endpoint.h"

#include <atomic>
#include <thread>

#include <httplib.h>

#include "engine/log/log.h"
#include "engine/ops/metrics_text.h"

namespace engine {

struct HealthEndpoint::Impl {
  HealthEndpointSettings settings;
  ServerFigures* figures = nullptr;
  httplib::Server server;
  std::thread thread;
  std::atomic<bool> finished{false};
  int port = 0;
};

HealthEndpoint::HealthEndpoint(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::unique_ptr<HealthEndpoint> HealthEndpoint::start(const HealthEndpointSettings& settings, ServerFigures& figures) {
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->figures = &figures;
  // Scrapes and probes are few and small: two workers, short time-outs, no request bodies,
  // and one request a connection, so that no idle connection holds a worker (or the stop).
  impl->server.new_task_queue = [] { return new httplib::ThreadPool(2); };
  impl->server.set_read_timeout(2, 0);
  impl->server.set_write_timeout(2, 0);
  impl->server.set_keep_alive_max_count(1);
  impl->server.set_payload_max_length(1024);
  // The library's default also sets SO_REUSEPORT, which would let a second server share the
  // port without a word; a restart after a stop still binds at once with SO_REUSEADDR.
  impl->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  Impl* raw = impl.get();
  impl->server.Get("/healthz", [raw](const httplib::Request&, httplib::Response& res) {
    const HealthVerdict verdict = health_verdict(raw->figures->snapshot(), raw->settings.stall_seconds);
    res.status = verdict.status;
    res.set_content(verdict.body, "text/plain; charset=utf-8");
  });
  impl->server.Get("/metrics", [raw](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics_text(raw->figures->snapshot(), raw->settings.version),
                    "text/plain; version=0.0.4; charset=utf-8");
  });
  if (settings.port < 0 || settings.port > 65535) {
    log_error("Health and metrics port " + std::to_string(settings.port) + " is out of range (0-65535)");
    return nullptr;
  }
  if (settings.port == 0) {
    impl->port = impl->server.bind_to_any_port(settings.address);
  } else if (impl->server.bind_to_port(settings.address, settings.port)) {
    impl->port = settings.port;
  }
  if (impl->port <= 0) {
    log_error("Health and metrics cannot listen on " + settings.address + ":" + std::to_string(settings.port));
    return nullptr;
  }
  impl->thread = std::thread([raw] {
    raw->server.listen_after_bind();
    raw->finished = true;
  });
  // Until the loop runs a stop would be missed (and the join would wait for ever).
  while (!raw->server.is_running() && !raw->finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  log_info("Health and metrics on http://" + settings.address + ":" + std::to_string(impl->port) +
           " (/healthz, /metrics)");
  return std::unique_ptr<HealthEndpoint>(new HealthEndpoint(std::move(impl)));
}

HealthEndpoint::~HealthEndpoint() {
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

const HealthEndpointSettings& HealthEndpoint::settings() const { return impl_->settings; }
int HealthEndpoint::port() const { return impl_->port; }

}  // namespace engine
