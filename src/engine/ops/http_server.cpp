/*
 * Answers GET and HEAD requests on fixed paths through libmicrohttpd, with no thread of its own.
 * start() binds the address and returns a server without routes, which route() then adds. The
 * caller's loop waits on wait_fd(), for no longer than seconds_until_due(), and calls serve(); the
 * library then calls Impl::answer for a request, which looks up the path and queues what the
 * handler returns. Handlers therefore run inside serve(), on the caller's thread, and a slow one
 * holds up the loop.
 */
#include "engine/ops/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <utility>

namespace engine {

// The library keeps this object's address as the callback's first argument, so it lives on the
// heap and stays put while its unique_ptr is moved.
struct HttpServer::Impl {
  MHD_Daemon* daemon = nullptr;
  std::vector<std::pair<std::string, Handler>> routes;

  ~Impl() {
    // Runs before the members are destroyed, so the routes still exist while the daemon stops. The
    // pointer is null when the daemon did not start.
    if (daemon) MHD_stop_daemon(daemon);
  }

  // Exact match: "/metrics/" does not find "/metrics". The pointer leads into the vector, so it
  // holds only until route() adds an entry.
  const Handler* find(std::string_view path) const {
    for (const auto& [p, handler] : routes)
      if (p == path) return &handler;
    return nullptr;
  }

  static MHD_Result queue(MHD_Connection* connection, const HttpResponse& r) {
    // The body is copied because r is often a temporary that is gone once answer() returns, before
    // the bytes are sent.
    MHD_Response* response =
        MHD_create_response_from_buffer(r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.content_type.c_str());
    // One request a connection: nobody keeps a connection open between probes.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    const MHD_Result queued = MHD_queue_response(connection, unsigned(r.status), response);
    // Gives up our reference only; a queued response keeps its own until it has been sent.
    MHD_destroy_response(response);
    return queued;
  }

  static MHD_Result answer(void* self, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char*, size_t* upload_size, void**) {
    auto* impl = static_cast<Impl*>(self);
    const bool get = std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    // A request with a body is answered before its body is read (and the connection closed).
    if (!get || *upload_size > 0) {
      *upload_size = 0;
      return queue(connection, {405, "only GET\n"});
    }
    const Handler* handler = impl->find(url);
    if (!handler) return queue(connection, {404, "not found\n"});
    return queue(connection, (*handler)());
  }
};

std::unique_ptr<HttpServer> HttpServer::start(const HttpServerSettings& settings, std::string& error) {
  // Tested before the casts to 16 bits below, where 65536 would turn into 0 and bind any free
  // port.
  if (settings.port < 0 || settings.port > 65535) {
    error = "port " + std::to_string(settings.port) + " is out of range (0-65535)";
    return nullptr;
  }
  sockaddr_storage address{};
  unsigned flags = MHD_USE_EPOLL | MHD_USE_TURBO;
  // inet_pton takes numeric addresses only, so a host name such as "localhost" ends in the error
  // below.
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address); inet_pton(AF_INET, settings.address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(std::uint16_t(settings.port));
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
             inet_pton(AF_INET6, settings.address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(std::uint16_t(settings.port));
    flags |= MHD_USE_IPv6;
  } else {
    error = "\"" + settings.address + "\" is not an IP address";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  // The options are untyped C varargs: each value must have the type the library reads for its
  // option, hence the size_t cast, and MHD_OPTION_END must close the list. The socket address
  // given here decides what is bound.
  impl->daemon = MHD_start_daemon(
      flags, std::uint16_t(settings.port), nullptr, nullptr, &Impl::answer, impl.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
      MHD_OPTION_CONNECTION_TIMEOUT, settings.timeout_seconds,
      MHD_OPTION_CONNECTION_LIMIT, settings.max_connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, settings.max_per_address,
      // A request line and headers beyond this are refused (431/413); no request has a body.
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, size_t(16 * 1024),
      MHD_OPTION_END);
  if (!impl->daemon) {
    error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) + " (" + std::strerror(errno) + ")";
    return nullptr;
  }
  auto server = std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(server->impl_->daemon, MHD_DAEMON_INFO_BIND_PORT);
  // With port 0 the system picks one, and only the daemon knows which.
  server->port_ = bound ? bound->port : settings.port;
  return server;
}

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpServer::~HttpServer() = default;

void HttpServer::route(std::string path, Handler handler) {
  // A path registered again gets the new handler in place, so each path appears once.
  for (auto& [p, h] : impl_->routes)
    if (p == path) {
      h = std::move(handler);
      return;
    }
  impl_->routes.emplace_back(std::move(path), std::move(handler));
}

int HttpServer::wait_fd() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_EPOLL_FD);
  return info ? info->epoll_fd : -1;
}

std::optional<double> HttpServer::seconds_until_due() const {
  MHD_UNSIGNED_LONG_LONG ms = 0;
  // Anything but MHD_YES means no time-out is pending, and the loop may wait on the descriptor
  // alone. 1500 ms comes back as 1.5.
  if (MHD_get_timeout(impl_->daemon, &ms) != MHD_YES) return std::nullopt;
  return double(ms) / 1000.0;
}

// Does the work that is ready and returns without waiting for more.
void HttpServer::serve() { MHD_run(impl_->daemon); }

}  // namespace engine
