/*
 * Runs the list service on the calling thread until a stop signal. One ListService is shared: HTTP
 * requests reach it through a handler passed to the HTTP layer, while the loop here feeds it
 * datagrams, sends the challenges it says are due and lets it expire silent servers about once a
 * second. Both sides stamp time with seconds_now, so a deadline set by a request can be compared
 * in the loop.
 */
#include "online/list_service_main.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/log/log.h"
#include "engine/os/udp_socket.h"
#include "engine/ops/signals.h"
#include "online/list_protocol.h"

namespace online {

namespace {

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

constexpr int kLoopWaitMs = 50;  // a challenge's tries are a second apart; a beat is 10 s
constexpr std::uintmax_t kLongestPemFile = 256 * 1024;  // a certificate chain is a few KB

// The whole of a PEM file, or nothing with `error` saying why.
std::optional<std::string> read_pem_file(const std::string& path, const char* what, std::string& error) {
  // With an error code a missing file is reported here instead of throwing.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in || size > kLongestPemFile) {
    // When file_size fails it returns the largest uintmax_t, which also exceeds the limit, so
    // "(too long)" is added only if the size was really read.
    error = std::string("cannot read its ") + what + " " + path + (size > kLongestPemFile && !ec ? " (too long)" : "");
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int run_list_service(const ListServiceOptions& options) {
  engine::install_server_signal_handlers();
  ListService service(options.settings);
  const auto bind_address = engine::os::Ipv4Address::parse(options.http_address);
  if (!bind_address) {
    engine::log_error("List service: --http-address needs a dotted IPv4 address, got \"" + options.http_address + "\"");
    return 2;
  }
  engine::os::UdpSocket challenges;
  // Port 0 lets the system pick a free port, which the log line below tells.
  if (!challenges.open({*bind_address, 0})) {
    engine::log_error("List service: " + challenges.error());
    return 2;
  }
  engine::http::ServiceSettings http;
  http.address = options.http_address;
  http.port = options.http_port;
  http.threads = options.http_threads;
  std::string error;
  if (!options.tls_certificate_file.empty()) {
    const auto certificate = read_pem_file(options.tls_certificate_file, "certificate", error);
    // The key is read only after the certificate succeeded, so the single test of `key` covers
    // both files and `error` keeps the first failure.
    const auto key = certificate ? read_pem_file(options.tls_key_file, "key", error) : std::nullopt;
    if (!key) {
      engine::log_error("List service: " + error);
      return 2;
    }
    http.tls_certificate = *certificate;
    http.tls_key = *key;
  }
  // The handler keeps a reference to `service`, which is declared before `server` and is therefore
  // destroyed after it.
  auto server = engine::http::Service::start(
      http, [&service](const engine::http::ServiceRequest& r) { return service.handle(r, seconds_now()); }, error);
  if (!server) {
    engine::log_error("List service " + error);
    return 2;
  }
  engine::log_info("List service on " + std::string(http.tls_key.empty() ? "http://" : "https://") + options.http_address + ":" + std::to_string(server->port()) +
                   " (/servers, /healthz, /metrics); challenges from UDP port " +
                   std::to_string(challenges.local().port));
  double last_expiry = seconds_now();
  while (engine::stop_signals_received() == 0) {
    // The wait bounds how late a due challenge, an expiry or a stop signal is noticed when no
    // datagram comes in.
    challenges.wait_readable(kLoopWaitMs);
    // The cap ends a round even if datagrams keep arriving, so a flood cannot hold up the
    // challenges, the expiry or the check for a stop signal.
    for (int i = 0; i < 4096; ++i) {
      auto d = challenges.receive();
      if (!d) break;
      service.on_datagram(d->sender, d->data);
    }
    const double now = seconds_now();
    for (const auto& c : service.due_challenges(now)) challenges.send_to(c.to, challenge_datagram(c.nonce));
    if (now - last_expiry >= 1) {
      service.expire(now);
      last_expiry = now;
    }
  }
  engine::log_info("List service stopped with " + std::to_string(service.listed_count()) + " servers listed");
  return 0;
}

}  // namespace online
