// A small HTTP/1.1 server that runs on its owner's loop (libmicrohttpd in external-poll mode): it
// has no thread of its own, so an idle server stays one thread. It answers GET (and HEAD) by
// path from a handler; one request a connection (no keep-alive waits), no byte ranges, a
// time-out for every connection, a cap on connections from one address and on all of them, and
// small request limits, so no client can hold it or make it work hard.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

struct HttpResponse {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain; charset=utf-8";
};

struct HttpServerSettings {
  std::string address = "127.0.0.1";  // an IPv4 or IPv6 address to listen on
  int port = 0;                       // 0: any free port (see port())
  unsigned timeout_seconds = 2;       // a connection idle this long is closed
  unsigned max_connections = 32;      // all at once
  unsigned max_per_address = 8;       // at once from one address
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse()>;

  // Listens; null with `error` set when it cannot (a bad address, a port in use).
  static std::unique_ptr<HttpServer> start(const HttpServerSettings& settings, std::string& error);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // What GET `path` answers; other paths answer 404, other methods 405.
  void route(std::string path, Handler handler);

  int port() const { return port_; }
  // Readable when the server has something to do: the loop waits on it (with
  // seconds_until_due()) and then calls serve().
  int wait_fd() const;
  // When a connection's time-out falls due, if one does.
  std::optional<double> seconds_until_due() const;
  // Accepts, reads and answers what is ready; never blocks.
  void serve();

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

}  // namespace engine
