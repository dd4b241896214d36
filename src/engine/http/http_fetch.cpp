#include "engine/http/http_fetch.h"

#include <csignal>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "engine/os/loopback_only.h"
#include "engine/os/name_lookup.h"

namespace engine::http {

struct Fetch::State {
  mutable std::mutex mutex;
  bool done = false;
  FetchReply reply;
};

namespace {

// A service that closes while a request is still being written makes a failed request, not
// the end of the program: cpp-httplib and OpenSSL write without MSG_NOSIGNAL.
void ignore_broken_pipes() {
  static const bool ignored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// A client for https:// that checks the certificate against the system's store (and the
// trust's CA file) and checks that it names the host; OpenSSL checks the name during the
// handshake, so a mismatch comes back as a verification error with its reason. False, with
// `error` set, when the CA file does not read.
bool prepare_tls(httplib::SSLClient& client, const Url& url, const ClientTrust& trust, std::string& error) {
  SSL_CTX* context = client.ssl_context();
  if (!context) {
    error = "TLS is not available";
    return false;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  if (!trust.ca_file.empty() && X509_STORE_load_file(SSL_CTX_get_cert_store(context), trust.ca_file.c_str()) != 1) {
    error = "cannot read the certificate authorities in " + trust.ca_file;
    return false;
  }
  X509_VERIFY_PARAM* check = SSL_CTX_get0_param(context);
  X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  const bool named = os::Ipv4Address::parse(url.host) ? X509_VERIFY_PARAM_set1_ip_asc(check, url.host.c_str()) == 1
                                                       : X509_VERIFY_PARAM_set1_host(check, url.host.c_str(), 0) == 1;
  if (!named) {
    error = "cannot check certificates for the host " + url.host;
    return false;
  }
  client.enable_server_certificate_verification(true);
  return true;
}

// The failure as a sentence for the log: what went wrong with which service.
std::string failure_text(httplib::Error e, const Url& url, const httplib::SSLClient* tls) {
  const std::string where = url.host + ":" + std::to_string(url.port);
  switch (e) {
    case httplib::Error::Connection: return "no answer from " + where + " (cannot connect)";
    case httplib::Error::ConnectionTimeout: return "no answer from " + where + " (timed out connecting)";
    case httplib::Error::Read: return "no answer from " + where + " (the connection broke or timed out while reading)";
    case httplib::Error::Write: return "no answer from " + where + " (the connection broke while sending)";
    case httplib::Error::SSLConnection: return "the TLS handshake with " + where + " failed (is it an https:// service?)";
    case httplib::Error::SSLLoadingCerts: return "cannot load the system's trusted certificates";
    case httplib::Error::SSLServerVerification: {
      const long verdict = tls ? tls->get_openssl_verify_result() : X509_V_OK;
      if (verdict != X509_V_OK)
        return "the certificate of " + url.host + " does not verify: " + X509_verify_cert_error_string(verdict) +
               " (nothing was sent)";
      return "the certificate of " + url.host + " is not for that name (nothing was sent)";
    }
    default: return "no answer from " + where + " (" + httplib::to_string(e) + ")";
  }
}

}  // namespace

FetchReply fetch_now(const FetchRequest& request) {
  FetchReply out;
  ignore_broken_pipes();
  const Url& url = request.url;
  const auto address = os::resolve_now(url.host);
  if (!address) {
    out.error = "cannot look up " + url.host;
    return out;
  }
  if (!os::destination_allowed({*address, url.port}, "HTTP")) {
    out.error = "refused to connect to " + address->to_string();
    return out;
  }
  if (!plain_http_allowed(url, request.trust, *address)) {
    out.error = plain_http_refusal(url);
    return out;
  }
  // The client connects to the address looked up and checked above, never looking the name
  // up again; certificates and the Host header still name the host.
  std::unique_ptr<httplib::ClientImpl> client;
  httplib::SSLClient* tls = nullptr;
  if (url.secure) {
    auto secure = std::make_unique<httplib::SSLClient>(url.host, url.port);
    if (!prepare_tls(*secure, url, request.trust, out.error)) return out;
    tls = secure.get();
    client = std::move(secure);
  } else {
    client = std::make_unique<httplib::ClientImpl>(url.host, url.port);
  }
  client->set_hostname_addr_map({{url.host, address->to_string()}});
  const auto whole = std::chrono::duration<double>(request.timeout_seconds);
  const auto seconds = std::chrono::duration_cast<std::chrono::microseconds>(whole);
  client->set_connection_timeout(seconds);
  client->set_read_timeout(seconds);
  client->set_write_timeout(seconds);
  client->set_keep_alive(false);
  httplib::Headers headers{{"Host", url.host + ":" + std::to_string(url.port)}};
  for (const auto& [name, value] : request.headers) headers.emplace(name, value);
  std::string body;
  bool too_long = false;
  auto receive = [&](const char* data, size_t length) {
    if (body.size() + length > request.max_reply_bytes) {
      too_long = true;
      return false;
    }
    body.append(data, length);
    return true;
  };
  httplib::Result result{nullptr, httplib::Error::Unknown};
  if (request.method == "GET") {
    result = client->Get(url.path, headers, receive);
  } else {
    httplib::Request req;
    req.method = request.method;
    req.path = url.path;
    req.headers = headers;
    req.body = request.body;
    if (!request.body.empty()) req.set_header("Content-Type", request.content_type);
    req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) { return receive(data, length); };
    result = client->send(req);
  }
  if (too_long) {
    out.error = "the reply is longer than " + std::to_string(request.max_reply_bytes) + " bytes";
    return out;
  }
  if (!result) {
    out.error = failure_text(result.error(), url, tls);
    return out;
  }
  out.status = result->status;
  out.body = std::move(body);
  out.etag = result->get_header_value("ETag");
  return out;
}

std::shared_ptr<Fetch> Fetch::start(FetchRequest request) {
  auto state = std::make_shared<State>();
  std::thread([state, request = std::move(request)] {
    FetchReply reply = fetch_now(request);
    std::lock_guard lock(state->mutex);
    state->reply = std::move(reply);
    state->done = true;
  }).detach();
  return std::make_shared<Fetch>(state);
}

bool Fetch::done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

FetchReply Fetch::reply() const {
  std::lock_guard lock(state_->mutex);
  return state_->done ? state_->reply : FetchReply{};
}

}  // namespace engine::http
