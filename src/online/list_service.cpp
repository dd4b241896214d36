/*
 * Serves the list of game servers: routes HTTP requests to handlers, passes registrations to the
 * registry and counts what happens for the metrics page. For the challenges, the caller collects
 * them from due_challenges, sends them, and hands the datagrams that come back to on_datagram; it
 * also calls expire to drop servers that went silent. The registry, page cache, rate limits and
 * counters are shared under one mutex, which entry points such as handle take and the handlers
 * behind them expect to be held. `now` comes from the caller, so these calls must all use the same
 * clock.
 */
#include "online/list_service.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "engine/core/json_document.h"
#include "engine/core/json_fields.h"
#include "engine/net/turn_message.h"
#include "lobby/lobby_rules.h"

namespace online {

namespace {

using engine::http::ServiceRequest;
using engine::http::ServiceResponse;

// Cache keys are built from what clients ask for, so without a limit a run of different queries
// would keep growing the cache.
constexpr std::size_t kMostCachedPages = 64;

// Adds the closing newline itself, so `body` comes without one.
ServiceResponse json_reply(int status, std::string body) { return {status, std::move(body) + "\n", "application/json", {}}; }
ServiceResponse error_reply(int status, const std::string& why) {
  return json_reply(status, "{\"error\":" + engine::JsonDocument::quote(why) + "}");
}

// Has three results: `otherwise` when the parameter is absent, the number when it is valid, and
// nothing when it is not, so the caller can answer 400. `otherwise` itself is not checked against
// the range.
std::optional<int> query_number(const ServiceRequest& r, const char* name, int lo, int hi, int otherwise) {
  const auto it = r.query.find(name);
  if (it == r.query.end()) return otherwise;
  int n = 0;
  const std::string& s = it->second;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), n);
  // from_chars stops at the first character it cannot use, so the end pointer is compared too:
  // "20x" reads as 20 but is refused. An empty value is refused for having no digits.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || n < lo || n > hi) return std::nullopt;
  return n;
}

// The listing is public: any page may read it (the browser build's lobby is served from
// another origin than the service), with the headers it pages and caches by. Only the
// listing: registering, joining and the relay stay for the game's own clients.
ServiceResponse readable_by_any_page(ServiceResponse r) {
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  r.headers.emplace_back("Access-Control-Expose-Headers", "ETag, X-Total-Count");
  return r;
}

// A page's fetch that sends If-None-Match asks first (a preflight): GET with that header may.
ServiceResponse listing_preflight() {
  // The Max-Age lets a browser reuse this answer for 600 seconds before it asks again. A 204
  // carries no body.
  return readable_by_any_page({204,
                               "",
                               "text/plain",
                               {{"Access-Control-Allow-Methods", "GET"},
                                {"Access-Control-Allow-Headers", "If-None-Match"},
                                {"Access-Control-Max-Age", "600"}}});
}

// The last address of X-Forwarded-For: the one the trusted proxy itself saw.
std::optional<engine::os::Ipv4Address> forwarded_client(const std::string& header) {
  // Entries before the last may have been written by the client itself, so the search runs from
  // the end: "a, b, c" gives "c". A header without a comma is taken whole.
  const size_t comma = header.rfind(',');
  std::string last = comma == std::string::npos ? header : header.substr(comma + 1);
  const size_t first = last.find_first_not_of(' ');
  // An empty or blank entry, as after a trailing comma, has no first character, and the substr
  // below would throw on that position.
  if (first == std::string::npos) return std::nullopt;
  last = last.substr(first, last.find_last_not_of(' ') - first + 1);
  return engine::os::Ipv4Address::parse(last);
}

}  // namespace

// The other members are built from settings_, not from the parameter, which has been moved from by
// then. Members are initialised in the order the class declares them, so settings_ must stay
// declared ahead of the registry and both limits.
ListService::ListService(ListServiceSettings settings)
    : settings_(std::move(settings)),
      registry_(settings_.registry),
      list_limit_(settings_.list_per_second, settings_.list_burst),
      announce_limit_(settings_.announce_per_second, settings_.announce_burst) {}

// Finds the address that rate limits and registrations go by. Nothing means it is not a readable
// IPv4 address, which handle answers with 400.
std::optional<engine::os::Ipv4Address> ListService::client_of(const ServiceRequest& request) const {
  const auto peer = engine::os::Ipv4Address::parse(request.peer);
  if (!peer) return std::nullopt;
  const bool trusted =
      std::find(settings_.trusted_proxies.begin(), settings_.trusted_proxies.end(), *peer) != settings_.trusted_proxies.end();
  // The header counts just when the peer is a listed proxy, since any client can send one. If a
  // proxy's header cannot be read the result is nothing, not the proxy's own address, which would
  // lump its clients together.
  const std::string forwarded = request.header("x-forwarded-for");
  if (trusted && !forwarded.empty()) return forwarded_client(forwarded);
  return peer;
}

// Counts a response under its route and status on the way out. `route` becomes a map key and a
// metrics label, so it must come from a small fixed set and not straight from an unknown path.
ServiceResponse ListService::counted(const std::string& route, ServiceResponse response) {
  ++responses_[{route, response.status}];
  return response;
}

// Holds the mutex for the whole request, so the handlers it calls must not lock it again. Health
// and metrics are answered before the client's address is looked at, so they work for a peer
// without an IPv4 address and use up no rate limit.
ServiceResponse ListService::handle(const ServiceRequest& request, double now) {
  std::lock_guard lock(mutex_);
  if (request.path == "/healthz") {
    if (request.method != "GET") return counted("/healthz", error_reply(405, "only GET"));
    return counted("/healthz", {200, "ok\n", "text/plain; charset=utf-8", {}});
  }
  if (request.path == "/metrics") {
    if (request.method != "GET") return counted("/metrics", error_reply(405, "only GET"));
    ServiceResponse r{200, "", "text/plain; version=0.0.4; charset=utf-8", {}};
    // Counted before the text is built, so the page includes the very response that carries it.
    ++responses_[{"/metrics", 200}];
    r.body = metrics_locked();
    return r;
  }
  const bool relay_route = request.path == "/relay" || request.path == "/servers/join" || request.path == "/servers/peers";
  // Unknown paths share the label "other"; a label for each would let clients add metrics lines at
  // will.
  if (request.path != "/servers" && !relay_route) return counted("other", error_reply(404, "no such path"));
  const auto client = client_of(request);
  if (!client) return counted(request.path, error_reply(400, "the client's address is not IPv4"));
  if (relay_route) {
    if (request.method != "POST") return counted(request.path, error_reply(405, "only POST"));
    // The relay routes draw on the same allowance as registering and withdrawing. The method is
    // checked first, so a wrong one costs nothing.
    if (!announce_limit_.allow(client->value, now))
      return counted(request.path, error_reply(429, "too many requests: try again in a few seconds"));
    if (request.path == "/relay") return counted("/relay", relay_credentials(*client));
    if (request.path == "/servers/join") return counted("/servers/join", join(request, *client, now));
    return counted("/servers/peers", peers(request, now));
  }
  if (request.method == "GET") {
    // Listing has its own allowance, so browsing does not use up the one for registering. Refusals
    // get the cross-origin headers too; without them a browser would hide the status from the
    // page.
    if (!list_limit_.allow(client->value, now))
      return counted("/servers", readable_by_any_page(error_reply(429, "too many requests: try again in a few seconds")));
    return counted("/servers", readable_by_any_page(list(request, *client, now)));
  }
  if (request.method == "OPTIONS") return counted("/servers", listing_preflight());
  if (request.method != "POST" && request.method != "DELETE")
    return counted("/servers", error_reply(405, "GET, POST or DELETE"));
  if (!announce_limit_.allow(client->value, now))
    return counted("/servers", error_reply(429, "too many requests: try again in a few seconds"));
  return counted("/servers", request.method == "POST" ? announce(request, *client, now) : withdraw(request, *client));
}

// Answers one page of the list, from the cache where it can. With 50 servers, offset 40 and limit
// 20, the page holds the last 10 and X-Total-Count says 50.
ServiceResponse ListService::list(const ServiceRequest& request, engine::os::Ipv4Address, double now) {
  const auto limit = query_number(request, "limit", 1, settings_.largest_page, settings_.default_page);
  const auto offset = query_number(request, "offset", 0, int(settings_.registry.capacity), 0);
  if (!limit || !offset)
    return error_reply(400, "limit must be 1 to " + std::to_string(settings_.largest_page) +
                                ", offset 0 or more");
  const auto version_it = request.query.find("version");
  const std::string version = version_it == request.query.end() ? "" : version_it->second;
  if (version.size() > kMaxVersionBytes) return error_reply(400, "no such version");
  // Offset and limit are plain numbers at the end, so two different queries cannot share a key,
  // even if the version holds a "|".
  const std::string key = version + "|" + std::to_string(*offset) + "|" + std::to_string(*limit);
  auto it = pages_.find(key);
  if (it == pages_.end()) {
    // Drops the whole cache when it is full; no page is lost for good, as each can be built again
    // from the registry. References into pages_ do not survive this, so `page` is taken
    // afterwards.
    if (pages_.size() >= kMostCachedPages) pages_.clear();
    it = pages_.emplace(key, Page{}).first;
  }
  Page& page = it->second;
  // A changing list is built again at most once a second; the players' 6 s cycle never notices.
  if (page.generation != registry_.generation() && now - page.built_at >= settings_.cache_seconds) {
    const auto all = registry_.listed(version);
    // Both ends are cut to the size of the list, so an offset past its end gives an empty array
    // and not an error.
    const std::size_t from = std::min(all.size(), std::size_t(*offset));
    const std::size_t to = std::min(all.size(), from + std::size_t(*limit));
    page.body = listing_json(std::span(all).subspan(from, to - from)) + "\n";
    page.total = all.size();
    // Body, total, generation and tag are replaced together. While a changed list waits for
    // cache_seconds, the old body therefore still goes out with its own old tag.
    page.generation = registry_.generation();
    page.built_at = now;
    // Generation 12 with version 1.2.3, offset 0 and limit 50 gives "12-1.2.3|0|50"; the quotes
    // are part of an ETag's syntax.
    page.etag = "\"" + std::to_string(page.generation) + "-" + key + "\"";
  }
  ServiceResponse r{200, "", "application/json", {{"ETag", page.etag}, {"X-Total-Count", std::to_string(page.total)}}};
  // The comparison is exact, so a header with several tags or a weak one gets the full page. A 304
  // keeps both headers and sends no body.
  if (request.header("if-none-match") == page.etag) {
    r.status = 304;
    return r;
  }
  r.body = page.body;
  return r;
}

// Cleans the announced name and map before the registry stores them, so the list shows the cleaned
// text. A name with nothing left gets the default; a map may stay empty.
ServiceResponse ListService::announce(const ServiceRequest& request, engine::os::Ipv4Address client, double now) {
  std::string why;
  auto a = parse_announcement(request.body, why);
  if (!a) return error_reply(400, why);
  a->name = lobby::cleaned_name(a->name, filter_);
  if (a->name.empty()) a->name = lobby::kDefaultServerName;
  a->map = lobby::cleaned_name(a->map, filter_);
  // Without a relay, the address is the one the request came from and the port alone is the
  // server's word. This copy must be made before `a` is moved into the registry below.
  const engine::os::Endpoint at = a->relayed ? *a->relayed : engine::os::Endpoint{client, a->port};
  // The tail of both success replies, from the comma to the closing brace. ListRegistration takes
  // its next interval from it if it is a whole number from 1 to 60.
  const std::string beat = ",\"beat_seconds\":" + std::to_string(int(settings_.registry.beat_seconds)) + "}";
  switch (registry_.announce(at, client, std::move(*a), now)) {
    case AnnounceOutcome::Refreshed: return json_reply(200, "{\"status\":\"listed\"" + beat);
    case AnnounceOutcome::Pending: return json_reply(202, "{\"status\":\"challenged\"" + beat);
    case AnnounceOutcome::NotYours: return error_reply(403, at.to_string() + " is registered by another server");
    case AnnounceOutcome::TooMany: return error_reply(429, "this address holds its most servers");
    case AnnounceOutcome::Full: return error_reply(503, "the list is full");
  }
  return error_reply(500, "internal error");
}

ServiceResponse ListService::withdraw(const ServiceRequest& request, engine::os::Ipv4Address client) {
  std::string why;
  const auto w = parse_withdrawal(request.body, why);
  if (!w) return error_reply(400, why);
  const engine::os::Endpoint at = w->relayed ? *w->relayed : engine::os::Endpoint{client, w->port};
  // The registry's refusal gets one reply whatever its cause, so the sender does not learn whether
  // another server holds that address.
  if (!registry_.withdraw(at, w->token)) return error_reply(404, "no such server of yours");
  // Built directly because json_reply would add a newline, and a 204 has no body.
  return {204, "", "application/json", {}};
}

// Credentials for one match: a name of its own, valid for a while, signed with the secret
// shared with the relay (which checks them itself; the secret never leaves the service).
ServiceResponse ListService::relay_credentials(engine::os::Ipv4Address) {
  // Both the relay's address and the shared secret must be set; with either one lacking, hosts are
  // told there is no relay.
  if (!settings_.relay || settings_.relay_secret.empty()) return error_reply(503, "this service hands out no relay");
  // Uses the wall clock, not the caller's `now`, because the relay compares the expiry with its
  // own clock. A lifetime of 600 at second 1,000,000 expires at 1,000,600.
  const auto expires = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count() +
                       settings_.relay_credential_seconds;
  const auto c = engine::net::turn::shared_secret_credentials(settings_.relay_secret, "match-" + random_hex(8), expires);
  return json_reply(200, "{\"relay\":\"" + settings_.relay->to_string() + "\",\"username\":" +
                             engine::JsonDocument::quote(c.username) + ",\"password\":" +
                             engine::JsonDocument::quote(c.password) + ",\"ttl\":" +
                             std::to_string(settings_.relay_credential_seconds) + "}");
}

namespace {
std::optional<engine::os::Endpoint> endpoint_field(const engine::JsonFields& f, const char* name) {
  const auto text = f.string(name);
  return text ? engine::os::Endpoint::parse(*text) : std::nullopt;
}
}  // namespace

// Notes the caller's address with a relayed match, for the host to collect through peers. The
// address is the one the request came from, so a client cannot name someone else's in the body.
ServiceResponse ListService::join(const ServiceRequest& request, engine::os::Ipv4Address client, double now) {
  std::string why;
  const auto f = engine::parse_json_fields(request.body, why);
  const auto at = f ? endpoint_field(*f, "server") : std::nullopt;
  // `f` is empty when the body is not readable JSON, and `why` then holds the parser's message;
  // otherwise the field itself is at fault.
  if (!at) return error_reply(400, f ? "\"server\" must be \"a.b.c.d:port\"" : why);
  if (!registry_.join(*at, client, now)) return error_reply(404, "no such relayed match");
  return json_reply(202, "{\"status\":\"the host will let you in\"}");
}

// Gives a host the addresses waiting to join its match; the token goes to the registry along with
// the relayed address, and a refusal is a 404. The list is one comma-separated string, such as
// "a,b", and is empty with status 200 when nobody waits.
ServiceResponse ListService::peers(const ServiceRequest& request, double now) {
  std::string why;
  const auto f = engine::parse_json_fields(request.body, why);
  const auto at = f ? endpoint_field(*f, "relayed") : std::nullopt;
  const auto token = f ? f->string("token") : std::nullopt;
  if (!at || !token) return error_reply(400, f ? "\"relayed\" and \"token\" are needed" : why);
  const auto joiners = registry_.joiners(*at, *token, now);
  if (!joiners) return error_reply(404, "no such match of yours");
  std::string list;
  for (const auto& a : *joiners) list += (list.empty() ? "" : ",") + a.to_string();
  return json_reply(200, "{\"peers\":\"" + list + "\"}");
}

std::vector<ServerRegistry::Challenge> ListService::due_challenges(double now) {
  std::lock_guard lock(mutex_);
  auto due = registry_.due_challenges(now);
  // Counted as sent when handed out, so the caller should send each one it receives.
  challenges_sent_ += due.size();
  return due;
}

void ListService::on_datagram(const engine::os::Endpoint& from, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  const auto answer = parse_answer(data);
  // An answer counts when the registry accepts it from that sender. Datagrams that do not parse
  // and answers it does not accept both go to the stray count.
  if (answer && registry_.answer(from, *answer)) ++challenges_answered_;
  else ++stray_datagrams_;
}

// Adds the number of servers the registry dropped in this call to the running total.
void ListService::expire(double now) {
  std::lock_guard lock(mutex_);
  expired_ += std::uint64_t(registry_.expire(now));
}

std::size_t ListService::listed_count() const {
  std::lock_guard lock(mutex_);
  return registry_.listed_count();
}

std::size_t ListService::pending_count() const {
  std::lock_guard lock(mutex_);
  return registry_.pending_count();
}

// For callers that do not hold the mutex; handle already does, so it calls metrics_locked instead.
std::string ListService::metrics_text() const {
  std::lock_guard lock(mutex_);
  return metrics_locked();
}

// Needs mutex_ held, so that the counters and the registry's figures belong to the same moment.
std::string ListService::metrics_locked() const {
  std::string out;
  // Writes one unlabelled metric with its HELP and TYPE lines. Running totals pass "counter",
  // because the default type says the value may fall.
  auto gauge = [&](const char* name, const char* help, const std::string& value, const char* type = "gauge") {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " + value + "\n";
  };
  out += "# HELP ironcog_info The build that serves.\n# TYPE ironcog_info gauge\nironcog_info{version=\"";
  out += game_version();
  out += "\",role=\"list-service\"} 1\n";
  gauge("ironcog_list_servers_listed", "Servers in the list (their challenge answered).",
        std::to_string(registry_.listed_count()));
  gauge("ironcog_list_servers_pending", "Servers whose challenge is still unanswered.",
        std::to_string(registry_.pending_count()));
  gauge("ironcog_list_challenges_sent_total", "Challenge datagrams sent to claimed game ports.",
        std::to_string(challenges_sent_), "counter");
  gauge("ironcog_list_challenges_answered_total", "Challenges answered from the claimed address.",
        std::to_string(challenges_answered_), "counter");
  gauge("ironcog_list_stray_datagrams_total", "Datagrams that answered no waiting challenge.",
        std::to_string(stray_datagrams_), "counter");
  gauge("ironcog_list_expired_total", "Servers dropped after three missed heartbeats.", std::to_string(expired_),
        "counter");
  out += "# HELP ironcog_list_responses_total Responses by route and status.\n"
         "# TYPE ironcog_list_responses_total counter\n";
  // HELP and TYPE stand above once for the whole metric, then each route and status pair gets a
  // line. Routes go in without escaping, which holds as long as they are the fixed names handle
  // uses.
  for (const auto& [key, count] : responses_)
    out += "ironcog_list_responses_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) + "\"} " +
           std::to_string(count) + "\n";
  return out;
}

}  // namespace online
