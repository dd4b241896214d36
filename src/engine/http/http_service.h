// A small HTTP server that hands every request to one function: the request's method, path,
// query, headers, body and the peer's address in, a status, a body and headers out. It serves
// from an event loop of its own (one thread, or a few), or on its owner's loop (threads 0: the
// owner waits on wait_fd() and calls serve(), as a dedicated server does between frames), with
// bounded bodies, connections and time-outs and keep-alive, so that the function never sees a
// request that is half read and an idle or slow client holds nothing up. With threads of its
// own the handler must be safe to call from several threads. With a certificate and key it
// serves HTTPS (libmicrohttpd's TLS).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine::http {

struct ServiceRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string peer;  // the connecting address, dotted

  std::string header(const std::string& lower_case_name) const {
    const auto it = headers.find(lower_case_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct ServiceResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

struct ServiceSettings {
  std::string address = "127.0.0.1";
  int port = 0;            // 0: a free one
  int threads = 1;              // event loops serving at once; 0: none, the owner's loop serves
  std::size_t max_body = 4096;  // longer bodies get 413 without reaching the handler
  int timeout_seconds = 10;     // an idle or stalled connection is closed after this long
  int max_connections = 4000;
  int max_connections_per_address = 64;
  // PEM text of the certificate (its chain after it) and its private key: with both, the
  // service speaks HTTPS only.
  std::string tls_certificate;
  std::string tls_key;
};

class Service {
 public:
  using Handler = std::function<ServiceResponse(const ServiceRequest&)>;
  // Binds and starts serving; nothing (with `error` set) when it cannot listen.
  static std::unique_ptr<Service> start(const ServiceSettings& settings, Handler handler, std::string& error);
  ~Service();  // stops serving and waits for its threads
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  int port() const;
  // Without threads of its own: readable when there is work, when a connection's time-out
  // falls due (if one does), and the work itself, which never blocks.
  int wait_fd() const;
  std::optional<double> seconds_until_due() const;
  void serve();

  struct Impl;  // the library's side, in the source

 private:
  explicit Service(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::http
