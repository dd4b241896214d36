/*
 * Puts the engine's UDP listener, name look-up, echo and HTTP fetch behind small objects that a
 * caller polls instead of blocking on. Work begins when a service creates its object; the caller
 * then asks `done` (or `take` for advertisements) and reads the result. The HTTP calls are default
 * methods of the base class, so a network that overrides only the pure virtual services still
 * fetches over HTTP. Which network an engine uses is kept per engine, with the system one as the
 * fallback when none has been chosen.
 */
#include "lobby/discovery_network.h"

#include <chrono>

#include "engine/core/engine.h"
#include "engine/http/http_fetch.h"
#include "engine/os/echo.h"
#include "engine/os/name_lookup.h"
#include "engine/os/udp.h"
#include "lobby/advertisement.h"

namespace lobby {

namespace {

// An echo that has not come back within this time will not count anyway (the browser
// waits about a second).
constexpr std::chrono::milliseconds kEchoTimeout{1000};

class SystemListener final : public AdvertisementListener {
 public:
  // Decoding to text happens here, on the thread that calls `take`, and only for the datagram
  // actually taken.
  std::optional<HeardAdvertisement> take() override {
    auto datagram = listener.take();
    if (!datagram) return std::nullopt;
    return HeardAdvertisement{decode_ascii(datagram->data), datagram->sender.address.to_string()};
  }
  int port() const override { return listener.port(); }

  // Public because `listen` has to start it, and read its error on failure, after this object has
  // been built.
  engine::os::UdpListener listener;
};

class SystemLookup final : public PendingLookup {
 public:
  explicit SystemLookup(const std::string& name) : lookup_(name) {}
  bool done() const override { return lookup_.is_done(); }
  // A look-up without an address gives an empty string, which is how the interface reports a name
  // that did not resolve.
  std::string address() const override {
    const auto a = lookup_.address();
    return a ? a->to_string() : std::string();
  }

 private:
  engine::os::NameLookup lookup_;
};

class SystemEcho final : public PendingEcho {
 public:
  explicit SystemEcho(const std::string& address) : echo_(address, kEchoTimeout) {}
  bool done() const override { return echo_.is_done(); }
  int time_ms() const override { return echo_.time_ms(); }

 private:
  engine::os::EchoRequest echo_;
};

class HttpListFetch final : public PendingListFetch {
 public:
  // Without a fetch, `not_usable` says why the address could not be used.
  explicit HttpListFetch(std::shared_ptr<engine::http::Fetch> fetch, std::string not_usable = "")
      : fetch_(std::move(fetch)), not_usable_(std::move(not_usable)) {}
  // A refused address has no fetch and counts as done at once, so a poller goes straight on to
  // status 0 and the reason in `error`.
  bool done() const override { return !fetch_ || fetch_->done(); }
  int status() const override { return fetch_ ? fetch_->reply().status : 0; }
  std::string body() const override { return fetch_ ? fetch_->reply().body : ""; }
  std::string etag() const override { return fetch_ ? fetch_->reply().etag : ""; }
  std::string error() const override { return fetch_ ? fetch_->reply().error : not_usable_; }

 private:
  std::shared_ptr<engine::http::Fetch> fetch_;  // null: the address could not be used
  std::string not_usable_;
};

// The machine's own sockets, name look-ups and echoes.
class SystemNetwork final : public DiscoveryNetwork {
 public:
  std::unique_ptr<AdvertisementListener> listen(int port, const std::string& group, std::string& error) override {
    // The range is checked before the cast to 16 bits below: 65536 would become 0, which asks the
    // system to choose a port. 0 itself is accepted for that purpose.
    if (port < 0 || port > 65535) {
      error = "no such port: " + std::to_string(port);
      return nullptr;
    }
    // Stays unset for an empty group. Text that is given but does not parse is an error, not the
    // same as no group.
    std::optional<engine::os::Ipv4Address> group_address;
    if (!group.empty()) {
      group_address = engine::os::Ipv4Address::parse(group);
      if (!group_address) {
        error = "not a group address: " + group;
        return nullptr;
      }
    }
    auto listener = std::make_unique<SystemListener>();
    if (!listener->listener.start(static_cast<std::uint16_t>(port), group_address)) {
      // The error is copied out first, because returning null destroys the listener that holds it.
      error = listener->listener.error();
      return nullptr;
    }
    return listener;
  }
  std::shared_ptr<PendingLookup> look_up(const std::string& host_name) override {
    return std::make_shared<SystemLookup>(host_name);
  }
  std::shared_ptr<PendingEcho> echo(const std::string& address) override { return std::make_shared<SystemEcho>(address); }
};

// Each engine's choice.
struct ChosenNetwork {
  // Not owned: whoever sets it keeps it alive. Null selects `system` below.
  DiscoveryNetwork* chosen = nullptr;
  SystemNetwork system;
};

// A list of 100 servers is about 15 KB; anything much longer is not one.
constexpr std::size_t kLongestList = 512 * 1024;

}  // namespace

std::shared_ptr<PendingListFetch> DiscoveryNetwork::fetch_list(const std::string& url, const std::string& etag,
                                                               const engine::http::ClientTrust& trust) {
  std::string error;
  auto parsed = engine::http::parse_url(url, error);
  // A bad address still yields an object, already done and carrying the parse error, so the caller
  // needs no separate path for it.
  if (!parsed) return std::make_shared<HttpListFetch>(nullptr, error);
  engine::http::FetchRequest request;
  request.url = *parsed;
  request.trust = trust;
  // With a matching etag a server can answer 304 without a body, so the caller has to look at the
  // status before using the body.
  if (!etag.empty()) request.headers.emplace_back("If-None-Match", etag);
  request.timeout_seconds = 3;
  request.max_reply_bytes = kLongestList;
  return std::make_shared<HttpListFetch>(engine::http::Fetch::start(std::move(request)));
}

void DiscoveryNetwork::ask_to_join(const std::string& service_url, const std::string& server,
                                   const engine::http::ClientTrust& trust) {
  std::string error;
  auto parsed = engine::http::parse_url(service_url, error);
  if (!parsed) return;
  engine::http::FetchRequest request;
  request.method = "POST";
  request.url = *parsed;
  // A bare "/" is dropped before the suffix is added: "/" gives "/servers/join", not
  // "//servers/join", and "/api" gives "/api/servers/join".
  request.url.path = (parsed->path == "/" ? "" : parsed->path) + "/servers/join";
  request.body = "{\"server\":\"" + server + "\"}";
  request.trust = trust;
  request.timeout_seconds = 3;
  request.max_reply_bytes = 4096;
  engine::http::Fetch::start(std::move(request));  // finishes alone
}

DiscoveryNetwork& discovery_network(engine::Engine& engine) {
  // The choice is read at each call. A reference obtained before `set_discovery_network` still
  // points to the earlier network, so ask again after a change.
  ChosenNetwork& network = engine.local<ChosenNetwork>();
  return network.chosen ? *network.chosen : network.system;
}

void set_discovery_network(engine::Engine& engine, DiscoveryNetwork* network) {
  engine.local<ChosenNetwork>().chosen = network;
}

}  // namespace lobby
