// The list service's requests, apart from any HTTP library: servers announce themselves
// (POST /servers) and withdraw (DELETE /servers), players' browsers ask for the list
// (GET /servers), a player hosting through the relay asks for credentials (POST /relay) and
// for who wants to join (POST /servers/peers), a joiner says so (POST /servers/join),
// operators ask for /healthz and /metrics. It owns the registry, the rate limits,
// the name filter and a cache of serialised pages, and says which challenges to send and what
// an answer proves; the runner (list_service_main) moves the bytes. Safe from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/http/http_service.h"
#include "engine/os/ipv4.h"
#include "foundation/censor/censor.h"
#include "online/rate_limiter.h"
#include "online/server_registry.h"

namespace online {

struct ListServiceSettings {
  RegistrySettings registry;
  int default_page = 100;      // servers in a reply without ?limit=
  int largest_page = 500;      // the most ?limit= may ask for
  double cache_seconds = 1;    // how stale a page may be while the list changes
  double list_per_second = 20, list_burst = 40;          // GET /servers per address
  double announce_per_second = 20, announce_burst = 60;  // POST and DELETE per address
  // Proxies whose X-Forwarded-For names the client (the service behind a load balancer).
  std::vector<engine::os::Ipv4Address> trusted_proxies;
  // The TURN relay players host through, and the secret shared with it (coturn's
  // static-auth-secret); without both the service hands out no relay credentials.
  std::optional<engine::os::Endpoint> relay;
  std::string relay_secret;
  int relay_credential_seconds = 12 * 60 * 60;  // a match's credentials last this long
};

class ListService {
 public:
  explicit ListService(ListServiceSettings settings = {});

  // One request; `now` in seconds on a steady clock.
  engine::http::ServiceResponse handle(const engine::http::ServiceRequest& request, double now);
  // The challenge datagrams to send now, and a datagram that came back.
  std::vector<ServerRegistry::Challenge> due_challenges(double now);
  void on_datagram(const engine::os::Endpoint& from, std::span<const std::uint8_t> data);
  // Drops servers that stopped beating.
  void expire(double now);

  std::size_t listed_count() const;
  std::size_t pending_count() const;
  std::string metrics_text() const;

 private:
  struct Page {
    std::uint64_t generation = 0;
    double built_at = -1;
    std::string body;
    std::string etag;
    std::size_t total = 0;
  };
  engine::http::ServiceResponse list(const engine::http::ServiceRequest& request, engine::os::Ipv4Address client,
                                     double now);
  engine::http::ServiceResponse announce(const engine::http::ServiceRequest& request, engine::os::Ipv4Address client,
                                         double now);
  engine::http::ServiceResponse withdraw(const engine::http::ServiceRequest& request, engine::os::Ipv4Address client);
  engine::http::ServiceResponse relay_credentials(engine::os::Ipv4Address client);
  engine::http::ServiceResponse join(const engine::http::ServiceRequest& request, engine::os::Ipv4Address client,
                                     double now);
  engine::http::ServiceResponse peers(const engine::http::ServiceRequest& request, double now);
  std::optional<engine::os::Ipv4Address> client_of(const engine::http::ServiceRequest& request) const;
  engine::http::ServiceResponse counted(const std::string& route, engine::http::ServiceResponse response);
  std::string metrics_locked() const;

  ListServiceSettings settings_;
  foundation::Censor filter_;
  mutable std::mutex mutex_;
  ServerRegistry registry_;
  RateLimiter list_limit_, announce_limit_;
  std::map<std::string, Page> pages_;  // by version, offset and limit
  // Figures for /metrics.
  std::map<std::pair<std::string, int>, std::uint64_t> responses_;  // by route and status
  std::uint64_t challenges_sent_ = 0, challenges_answered_ = 0, stray_datagrams_ = 0, expired_ = 0;
};

}  // namespace online
