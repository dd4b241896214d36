/*
 * Serves HTTP or HTTPS over libmicrohttpd and hands each complete request to one handler. The
 * library calls on_request several times per request: first with the headers, then with pieces of
 * the body, and last with no data, when the handler runs and its response is queued. A Pending
 * object carries the request between these calls and is freed when the library reports the
 * request's end. With zero threads nothing runs by itself: the owner waits on wait_fd for at most
 * seconds_until_due and then calls serve; otherwise the library's own threads do the work.
 */
#include "engine/http/http_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>
#include <cstring>

#include <microhttpd.h>

namespace engine::http {

// libmicrohttpd in its own event loop (epoll): a connection costs a little memory, not a
// thread, so a thousand idle keep-alive connections hold nobody up.
struct Service::Impl {
  // A copy that lives as long as the daemon: the TLS options point into its strings and on_request
  // reads its body limit.
  ServiceSettings settings;
  // Runs on the library's threads, several at once when there is a pool, so it must then guard
  // whatever it shares; with zero threads it runs inside serve.
  Handler handler;
  MHD_Daemon* daemon = nullptr;
  int port = 0;
};

Service::Service(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

namespace {

// One request while its body arrives.
struct Pending {
  ServiceRequest request;
  std::size_t arrived = 0;  // body bytes received, kept or not
  bool too_long = false;
};

// How many times max_body may arrive before the connection is cut rather than answered.
constexpr std::size_t kDiscardFactor = 16;

// Header names are case-insensitive in HTTP, so they are stored in lower case and must be looked
// up that way. The cast to unsigned char is needed because tolower is undefined for negative
// values.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

MHD_Result add_header(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (key) static_cast<ServiceRequest*>(cls)->headers.emplace(lower(key), value ? value : "");
  return MHD_YES;
}

MHD_Result add_query(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (key) static_cast<ServiceRequest*>(cls)->query.emplace(key, value ? value : "");  // the first of a repeated name
  return MHD_YES;
}

MHD_Result queue(MHD_Connection* connection, const ServiceResponse& out) {
  // The library copies the body, since `out` is gone before the response has been sent in full.
  MHD_Response* response =
      MHD_create_response_from_buffer(out.body.size(), const_cast<char*>(out.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  if (out.status != 304 && out.status != 204) MHD_add_response_header(response, "Content-Type", out.content_type.c_str());
  for (const auto& [name, value] : out.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  const MHD_Result r = MHD_queue_response(connection, static_cast<unsigned>(out.status), response);
  // Drops only this function's reference; a queued response is kept by the library until it is
  // sent.
  MHD_destroy_response(response);
  return r;
}

MHD_Result on_request(void* cls, MHD_Connection* connection, const char* url, const char* method, const char*,
                      const char* upload_data, size_t* upload_data_size, void** con_cls) {
  // The Impl given to MHD_start_daemon. Moving the unique_ptr into the Service does not move the
  // object, so this pointer stays good.
  auto* impl = static_cast<Service::Impl*>(cls);
  auto* pending = static_cast<Pending*>(*con_cls);
  if (!pending) {  // the headers are in: the body (if any) follows in later calls
    pending = new Pending;
    *con_cls = pending;
    pending->request.method = method ? method : "";
    pending->request.path = url ? url : "";
    MHD_get_connection_values(connection, MHD_HEADER_KIND, add_header, &pending->request);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, add_query, &pending->request);
    if (const auto* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        info && info->client_addr && info->client_addr->sa_family == AF_INET) {
      char text[INET_ADDRSTRLEN] = {};
      const auto* in = reinterpret_cast<const sockaddr_in*>(info->client_addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      pending->request.peer = text;
    }
    // Returning without a response asks the library to go on to the body. A request without one
    // still gets the later call with size 0.
    return MHD_YES;
  }
  if (*upload_data_size > 0) {
    // A body past the bound is read and dropped and answered with 413; one far past it (a
    // flood, not a mistake) has its connection cut.
    const std::size_t size = *upload_data_size;
    *upload_data_size = 0;
    // With max_body at 1000, 1000 bytes are kept, 1001 to 16000 are read and dropped, and beyond
    // that MHD_NO closes the connection. The count never goes down, so once a body is too long no
    // later piece is appended.
    pending->arrived += size;
    if (pending->arrived > impl->settings.max_body * kDiscardFactor) return MHD_NO;
    if (pending->arrived > impl->settings.max_body) pending->too_long = true;
    else pending->request.body.append(upload_data, size);
    return MHD_YES;
  }
  // No more data: the request is complete. The 413 waits until here because the body has to be
  // read before the answer is queued.
  if (pending->too_long)
    return queue(connection, {413, "{\"error\":\"the body is longer than " + std::to_string(impl->settings.max_body) +
                                       " bytes\"}\n", "application/json", {}});
  ServiceResponse out;
  try {
    // A std::exception becomes a plain 500, and its text is not sent to the client.
    out = impl->handler(pending->request);
  } catch (const std::exception&) {
    out = {500, "{\"error\":\"internal error\"}\n", "application/json", {}};
  }
  return queue(connection, out);
}

// Also called for requests that were cut off or timed out, which makes it the one place where
// Pending is freed.
void on_completed(void*, MHD_Connection*, void** con_cls, MHD_RequestTerminationCode) {
  delete static_cast<Pending*>(*con_cls);
  *con_cls = nullptr;
}

}  // namespace

// Checks the settings before anything is opened, then starts the daemon. On failure it returns
// null with the reason in `error`.
std::unique_ptr<Service> Service::start(const ServiceSettings& settings, Handler handler, std::string& error) {
  if (settings.port < 0 || settings.port > 65535) {
    error = "port " + std::to_string(settings.port) + " is out of range (0-65535)";
    return nullptr;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings.port));
  if (inet_pton(AF_INET, settings.address.c_str(), &address.sin_addr) != 1) {
    error = "\"" + settings.address + "\" is not a dotted IPv4 address";
    return nullptr;
  }
  // Either string alone turns TLS on, so that half a pair is refused below instead of being served
  // as plain HTTP.
  const bool tls = !settings.tls_certificate.empty() || !settings.tls_key.empty();
  if (tls && (settings.tls_certificate.empty() || settings.tls_key.empty())) {
    error = "HTTPS needs both a certificate and its key";
    return nullptr;
  }
  if (tls && MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
    error = "this build's libmicrohttpd cannot serve HTTPS";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->settings = settings;
  impl->handler = std::move(handler);
  // Only two or more threads make a pool; for 1 this is 0, and the daemon runs on its single
  // internal thread.
  const unsigned threads = settings.threads > 1 ? static_cast<unsigned>(settings.threads) : 0;
  const unsigned flags = (settings.threads == 0 ? MHD_USE_EPOLL | MHD_USE_TURBO
                                               : MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_SUPPRESS_DATE_NO_CLOCK) |
                         (tls ? MHD_USE_TLS : 0);
  // The certificate and key, read by the library from the settings this service keeps.
  MHD_OptionItem tls_options[] = {
      {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char*>(impl->settings.tls_certificate.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(impl->settings.tls_key.c_str())},
      {MHD_OPTION_END, 0, nullptr}};
  // The options are variadic and read by tag, so each value needs exactly the type its tag
  // expects, hence the casts. The socket address overrides the port argument of 0. Without TLS the
  // option array ends at its first entry, and without a pool the list ends at the THREAD_POOL_SIZE
  // slot.
  impl->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, on_request, impl.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
      MHD_OPTION_NOTIFY_COMPLETED, on_completed, nullptr,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings.timeout_seconds),
      MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(settings.max_connections),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<unsigned>(settings.max_connections_per_address),
      MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
      MHD_OPTION_ARRAY, tls_options,
      threads ? MHD_OPTION_THREAD_POOL_SIZE : MHD_OPTION_END, threads, MHD_OPTION_END);
  if (!impl->daemon) {
    error = "cannot listen on " + settings.address + ":" + std::to_string(settings.port) +
            (tls ? " (or the certificate and key do not load as PEM, or do not match)" : "");
    return nullptr;
  }
  // With port 0 the system picks a free one, so the real number is asked from the daemon.
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(impl->daemon, MHD_DAEMON_INFO_BIND_PORT);
  impl->port = bound ? bound->port : settings.port;
  return std::unique_ptr<Service>(new Service(std::move(impl)));
}

Service::~Service() {
  // Stopping the daemon ends its threads and open connections while impl_ still exists; on_request
  // uses that object until then.
  if (impl_->daemon) MHD_stop_daemon(impl_->daemon);
}

int Service::port() const { return impl_->port; }

// The epoll descriptor for the owner's own loop: it becomes readable when serve has work to do. It
// is -1 when the daemon gives none.
int Service::wait_fd() const {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->daemon, MHD_DAEMON_INFO_EPOLL_FD);
  return info ? info->epoll_fd : -1;
}

// How long the owner may sleep before serve is due even without traffic, for instance to time out
// an idle connection: 1500 ms gives 1.5. No value means there is no such deadline.
std::optional<double> Service::seconds_until_due() const {
  MHD_UNSIGNED_LONG_LONG ms = 0;
  if (MHD_get_timeout(impl_->daemon, &ms) != MHD_YES) return std::nullopt;
  return static_cast<double>(ms) / 1000.0;
}

// Handles what is ready and returns without waiting for more; meant for a service started with
// zero threads.
void Service::serve() { MHD_run(impl_->daemon); }

}  // namespace engine::http
