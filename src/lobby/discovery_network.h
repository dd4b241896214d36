// What the server browser needs of the network, as four small services: hearing LAN
// advertisements (received on a worker thread, taken one at a time on the main thread),
// looking up a host name in the background, timing an echo to an address, and asking a list
// service for its servers. The game
// uses the system's sockets; tests put their own services in place to drive the browser
// on the virtual clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/http/http_url.h"

namespace engine {
class Engine;
}

namespace lobby {

struct HeardAdvertisement {
  std::string text;    // the datagram's bytes as ASCII
  std::string sender;  // the sender's IPv4 address, dotted
};

// A bound, listening socket. The newest datagram not yet taken waits in a one-entry
// mailbox; a newer one replaces it.
class AdvertisementListener {
 public:
  virtual ~AdvertisementListener() = default;
  virtual std::optional<HeardAdvertisement> take() = 0;
  // The port it is bound to (the one asked for, or the one the system chose for 0).
  virtual int port() const = 0;
};

// A name look-up under way; `address` is empty when the name could not be resolved.
class PendingLookup {
 public:
  virtual ~PendingLookup() = default;
  virtual bool done() const = 0;
  virtual std::string address() const = 0;
};

// An echo under way; `time_ms` is -1 when it failed.
class PendingEcho {
 public:
  virtual ~PendingEcho() = default;
  virtual bool done() const = 0;
  virtual int time_ms() const = 0;
};

// A list service's reply under way (GET /servers).
class PendingListFetch {
 public:
  virtual ~PendingListFetch() = default;
  virtual bool done() const = 0;
  virtual int status() const = 0;  // 0: no answer
  virtual std::string body() const = 0;
  virtual std::string etag() const = 0;
  // Why there is no answer (status 0), for the log.
  virtual std::string error() const { return ""; }
};

class DiscoveryNetwork {
 public:
  virtual ~DiscoveryNetwork() = default;
  // Binds `port` on every local IPv4 address and joins `group`; null (with `error` set)
  // when that fails.
  virtual std::unique_ptr<AdvertisementListener> listen(int port, const std::string& group, std::string& error) = 0;
  virtual std::shared_ptr<PendingLookup> look_up(const std::string& host_name) = 0;
  virtual std::shared_ptr<PendingEcho> echo(const std::string& address) = 0;
  // GET `url` ("https://host:port/servers?..."), sending `etag` as If-None-Match when given,
  // secured by `trust`. Over HTTP in the background unless a test puts its own in place.
  virtual std::shared_ptr<PendingListFetch> fetch_list(const std::string& url, const std::string& etag,
                                                       const engine::http::ClientTrust& trust);
  // Tells the list service at `service_url` that this player joins the relayed match at
  // `server` ("a.b.c.d:port"), so that its host lets the player in. Does not wait.
  virtual void ask_to_join(const std::string& service_url, const std::string& server,
                           const engine::http::ClientTrust& trust);
};

// The network the browsers of `engine` use: the system's, unless a test put another in place.
DiscoveryNetwork& discovery_network(engine::Engine& engine);
// Puts `network` in place for `engine` (it must outlive its use); null goes back to the system's.
void set_discovery_network(engine::Engine& engine, DiscoveryNetwork* network);

}  // namespace lobby
