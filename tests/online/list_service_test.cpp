// The list service's requests: what a browser and a server get, every bad request answered
// with a clear status, the rate limits, and the service staying up under bad input over real
// HTTP on loopback.
#include <gtest/gtest.h>

#include "engine/core/json_fields.h"
#include "engine/http/http_fetch.h"
#include "engine/net/turn_message.h"
#include "online/list_protocol.h"
#include "online/list_service.h"
#include "server_token.h"

namespace online {
namespace {

using engine::http::ServiceRequest;
using engine::http::ServiceResponse;

// The peer stands for the address the service saw the request come from. Rate limits and a
// server's listed address depend on it, so tests that need a separate sender pass their own.
ServiceRequest request(std::string method, std::string path, std::string body = "", std::string peer = "127.0.0.2") {
  ServiceRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.body = std::move(body);
  r.peer = std::move(peer);
  return r;
}

// Whatever the port and name, the token is kToken, which register_server must use again when it
// answers the challenge.
std::string announcement(int port, const std::string& name, int players = 1) {
  return announcement_json({{name, "Hills", players, 9, 120, "0.1.0"}, std::uint16_t(port), kToken, std::nullopt});
}

// Edits the text so that a value no int can hold, such as 1e300, reaches the service. The body
// must come from an announcement with one player, or find() has nothing to replace and replace()
// throws. The opening quote in the pattern keeps it from matching inside "max_players".
std::string with_players(std::string body, const std::string& players) {
  const std::string field = "\"players\":1";
  return body.replace(body.find(field), field.size(), "\"players\":" + players);
}

// The service is driven directly, with no sockets: requests go in through handle(), challenges
// come out of due_challenges() and answers go back through on_datagram(). Time is the now member,
// passed in by the caller, so a test moves the clock by changing it and never waits.
class ListServiceTest : public ::testing::Test {
 protected:
  // Registers a server and answers its challenge from where it claims to be.
  void register_server(int port, const std::string& name, const std::string& peer = "127.0.0.2", int players = 1) {
    // 202 means accepted but not yet listed. A failed ASSERT here leaves only this helper, so the
    // test that called it carries on.
    ASSERT_EQ(service.handle(request("POST", "/servers", announcement(port, name, players), peer), now).status, 202);
    // The answer is handed in as coming from the challenged endpoint itself, which is what proves
    // the claim and gets the server listed.
    for (const auto& c : service.due_challenges(now)) service.on_datagram(c.to, answer_datagram(c.nonce, kToken));
  }
  // Reads come from another address than the servers register from, so the two do not draw on the
  // same rate limit.
  ServiceResponse get(const std::string& query_version = "", std::string peer = "127.0.0.5") {
    ServiceRequest r = request("GET", "/servers", "", std::move(peer));
    if (!query_version.empty()) r.query["version"] = query_version;
    return service.handle(r, now);
  }
  ListService service;
  double now = 100;
};

TEST_F(ListServiceTest, AServerIsListedWhereTheServiceSawItWithItsNameFiltered) {
  register_server(28000, "Night Owls");
  const ServiceResponse r = get("0.1.0");
  ASSERT_EQ(r.status, 200);
  std::string error;
  const auto list = parse_listing(r.body, error);
  ASSERT_TRUE(list) << error;
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].address, "127.0.0.2");
  EXPECT_EQ((*list)[0].port, 28000);
  EXPECT_EQ((*list)[0].name, "Night_Owls");  // as the lobby cleans a server name
  // A version that no server runs gives an empty list and not an error.
  EXPECT_EQ(get("9.9.9").body, "[]\n");
  // The next beat says it is listed; a withdrawal takes it out.
  EXPECT_EQ(service.handle(request("POST", "/servers", announcement(28000, "Night Owls")), now).status, 200);
  // The first withdrawal removes the entry, so the same request a second time finds nothing and
  // gets 404.
  EXPECT_EQ(service.handle(request("DELETE", "/servers", withdrawal_json({28000, kToken, std::nullopt})), now).status, 204);
  EXPECT_EQ(service.handle(request("DELETE", "/servers", withdrawal_json({28000, kToken, std::nullopt})), now).status, 404);
}

TEST_F(ListServiceTest, BadRequestsGetAClearStatusAndChangeNothing) {
  // The 3000 open brackets are short enough to be parsed as a body and must fail as bad JSON. PUT
  // carries a valid announcement, so only its method is wrong. The last row's peer is an IPv6
  // address, which the service cannot use as an IPv4 one.
  const std::vector<std::pair<ServiceRequest, int>> cases{
      {request("POST", "/servers", "{not json"), 400},
      {request("POST", "/servers", "[]"), 400},
      {request("POST", "/servers", with_players(announcement(28000, "A"), "1e300")), 400},
      {request("POST", "/servers", std::string(3000, '[')), 400},
      {request("DELETE", "/servers", "{}"), 400},
      {request("PUT", "/servers", announcement(28000, "A")), 405},
      {request("GET", "/nothing"), 404},
      {request("POST", "/healthz"), 405},
      {request("GET", "/servers", "", "::1"), 400},
  };
  for (const auto& [req, status] : cases) {
    const ServiceResponse r = service.handle(req, now);
    EXPECT_EQ(r.status, status) << req.method << " " << req.path << " " << req.body.substr(0, 40);
    if (status >= 400) {
      EXPECT_NE(r.body.find("\"error\""), std::string::npos);
    }
  }
  ServiceRequest paged = request("GET", "/servers");
  // 0 and 501 are outside the accepted range. "1e3" would be a number to a floating-point reader,
  // but the limit has to be plain digits.
  for (const char* bad : {"0", "501", "-1", "ten", "1e3"}) {
    paged.query["limit"] = bad;
    EXPECT_EQ(service.handle(paged, now).status, 400) << bad;
  }
  // Pending entries are counted too, since a wrongly accepted announcement would wait there for
  // its challenge before it was listed.
  EXPECT_EQ(service.listed_count() + service.pending_count(), 0u);
}

TEST_F(ListServiceTest, PagesTotalsAndAnUnchangedListAnsweredWith304) {
  for (int i = 0; i < 5; ++i) register_server(28000 + i, "S" + std::to_string(i));
  ServiceRequest r = request("GET", "/servers", "", "127.0.0.5");
  // Skipping four of the five servers leaves one, so the page holds one entry although the limit
  // is two. X-Total-Count still gives 5, the size of the whole list and not of the page.
  r.query = {{"limit", "2"}, {"offset", "4"}};
  const ServiceResponse page = service.handle(r, now);
  ASSERT_EQ(page.status, 200);
  std::string error;
  EXPECT_EQ(parse_listing(page.body, error)->size(), 1u);
  // The comparison is exact, so names must be written as the service writes them. A missing header
  // comes back as an empty string.
  auto header = [](const ServiceResponse& res, const std::string& name) {
    for (const auto& [n, v] : res.headers)
      if (n == name) return v;
    return std::string();
  };
  EXPECT_EQ(header(page, "X-Total-Count"), "5");
  // The service looks up request headers by lower-case name, so the test has to fill them in that
  // way.
  r.headers["if-none-match"] = header(page, "ETag");
  EXPECT_EQ(service.handle(r, now).status, 304);
  // A change shows within the cache's second, and the old ETag no longer matches.
  register_server(28010, "S9");
  // A listing may be reused for one second, so the clock goes just past that; 1.1 seconds later
  // the new server has to be taken into account.
  now += 1.1;
  EXPECT_EQ(service.handle(r, now).status, 200);
}

// A page from any origin reads the listing (after its preflight for If-None-Match); a page may
// not register a server.
TEST_F(ListServiceTest, AnyPageMayReadTheListingButNotRegister) {
  // A missing header gives "(none)", so that the checks below can tell it from one that is present
  // but empty.
  auto header = [](const ServiceResponse& res, const std::string& name) {
    for (const auto& [n, v] : res.headers)
      if (n == name) return v;
    return std::string("(none)");
  };
  register_server(28000, "Night Owls");
  // A browser sends OPTIONS first when a page adds If-None-Match to a request to another origin.
  // Without this answer the page could not ask for a 304.
  const ServiceResponse preflight = service.handle(request("OPTIONS", "/servers"), now);
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(header(preflight, "Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(header(preflight, "Access-Control-Allow-Methods"), "GET");
  EXPECT_EQ(header(preflight, "Access-Control-Allow-Headers"), "If-None-Match");
  const ServiceResponse listing = get();
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(header(listing, "Access-Control-Allow-Origin"), "*");
  // Browsers hide these two headers from a page's script unless the answer names them here, so
  // without it a page could read the list but neither its ETag nor its total.
  EXPECT_EQ(header(listing, "Access-Control-Expose-Headers"), "ETag, X-Total-Count");
  const ServiceResponse announce = service.handle(request("POST", "/servers", announcement(28000, "Night Owls")), now);
  // With no allowed origin in the answer, a browser keeps it from a page of another origin. The
  // same holds for the preflight of a join.
  EXPECT_EQ(header(announce, "Access-Control-Allow-Origin"), "(none)");
  EXPECT_EQ(header(service.handle(request("OPTIONS", "/servers/join"), now), "Access-Control-Allow-Origin"), "(none)");
}

TEST_F(ListServiceTest, RateLimitsPerAddressAndATrustedProxysClient) {
  int refused = 0;
  // Each comparison adds 1 when the request was refused. The clock stands still, so nothing
  // refills: of 100 requests the first 40 pass and 60 get 429.
  for (int i = 0; i < 100; ++i) refused += get("", "127.0.0.7").status == 429;
  EXPECT_EQ(refused, 60);  // a burst of 40 is allowed
  EXPECT_EQ(get("", "127.0.0.8").status, 200);  // another address is not held up
  now += 1;
  EXPECT_EQ(get("", "127.0.0.7").status, 200);  // and the bucket refills

  // Behind a proxy the service trusts, the client named by the proxy is the one counted
  // and listed; anyone else's X-Forwarded-For is ignored.
  ListServiceSettings s;
  s.trusted_proxies = {engine::os::Ipv4Address::loopback()};
  ListService proxied(s);
  ServiceRequest beat = request("POST", "/servers", announcement(28000, "Proxied"), "127.0.0.1");
  beat.headers["x-forwarded-for"] = "10.9.9.9, 127.0.0.3";
  ASSERT_EQ(proxied.handle(beat, now).status, 202);
  const auto due = proxied.due_challenges(now);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].to.to_string(), "127.0.0.3:28000");
  ServiceRequest untrusted = request("POST", "/servers", announcement(28000, "Other"), "127.0.0.4");
  untrusted.headers["x-forwarded-for"] = "127.0.0.3";
  ASSERT_EQ(proxied.handle(untrusted, now).status, 202);
  // The first server's challenge was already handed out at this same moment and is not due again
  // yet, so the first one returned here is the new server's.
  EXPECT_EQ(proxied.due_challenges(now)[0].to.to_string(), "127.0.0.4:28000");
}

TEST_F(ListServiceTest, HugeBodiesAndGarbageOverRealHttpLeaveTheServiceUp) {
  std::string error;
  engine::http::ServiceSettings settings;
  // The handler uses the fixture's service and clock. Both outlive http, which is a local of this
  // test.
  auto http = engine::http::Service::start(
      settings, [this](const ServiceRequest& r) { return service.handle(r, now); }, error);
  ASSERT_TRUE(http) << error;
  engine::http::FetchRequest post;
  post.method = "POST";
  post.url = {false, "127.0.0.1", std::uint16_t(http->port()), "/servers"};
  post.body = std::string(60000, 'x');  // too long: answered
  // A body moderately over the limit is still answered, so the sender learns why it was refused.
  EXPECT_EQ(engine::http::fetch_now(post).status, 413);
  post.body = std::string(1 << 20, 'x');  // a flood: cut off
  // Status 0 means that no answer came: for a body this large the connection is dropped instead of
  // being read to its end.
  EXPECT_EQ(engine::http::fetch_now(post).status, 0);
  // The text has an escape for half of a surrogate pair and no closing brace, and the parser has
  // to turn that into a 400.
  post.body = "{\"port\": 28000, \"name\": \"\\ud800\"";
  EXPECT_EQ(engine::http::fetch_now(post).status, 400);
  engine::http::FetchRequest list;
  list.url = {false, "127.0.0.1", std::uint16_t(http->port()), "/servers"};
  // An ordinary read still works after all this, and the empty list shows that none of the bad
  // posts registered anything.
  const auto reply = engine::http::fetch_now(list);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, "[]\n");
  engine::http::FetchRequest health = list;
  health.url.path = "/healthz";
  EXPECT_EQ(engine::http::fetch_now(health).body, "ok\n");
}

}  // namespace
}  // namespace online

namespace online {
namespace {

TEST(ListServiceRelayTest, CredentialsJoinersAndTheirBadRequests) {
  ListService without;
  // With no relay in the settings there is nothing to give credentials for, so even a well-formed
  // request gets 503.
  EXPECT_EQ(without.handle(request("POST", "/relay", "{}"), 0).status, 503);

  ListServiceSettings s;
  s.relay = engine::os::Endpoint{engine::os::Ipv4Address::loopback(), 3478};
  s.relay_secret = "shared";
  ListService service(s);
  const ServiceResponse credentials = service.handle(request("POST", "/relay", "{}"), 0);
  ASSERT_EQ(credentials.status, 200);
  std::string error;
  const auto f = engine::parse_json_fields(credentials.body, error);
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->string("relay"), "127.0.0.1:3478");
  // The password is the relay's own check of the username, under the shared secret.
  const auto expected = engine::net::turn::shared_secret_credentials(
      "shared", f->string("username")->substr(f->string("username")->find(':') + 1),
      std::stoll(*f->string("username")));
  // The username is a number, a colon and a name. With "600:abc", find() and substr() give "abc"
  // and stoll() stops at the colon and gives 600. From these and the secret the password is worked
  // out again and compared.
  EXPECT_EQ(f->string("password"), expected.password);
  EXPECT_EQ(credentials.body.find("shared"), std::string::npos);  // the secret never leaves
  EXPECT_EQ(service.handle(request("GET", "/relay"), 0).status, 405);

  // A relayed match, proven through its relayed address; a joiner is handed to its host only.
  Announcement a{{"room", "Snowy", 1, 4, -1, "0.1.0"}, 50000, kToken, engine::os::Endpoint{{0x7F000001}, 50000}};
  ASSERT_EQ(service.handle(request("POST", "/servers", announcement_json(a), "127.0.0.2"), 0).status, 202);
  for (const auto& c : service.due_challenges(0)) {
    EXPECT_EQ(c.to.to_string(), "127.0.0.1:50000");
    service.on_datagram(c.to, answer_datagram(c.nonce, kToken));
  }
  // The joiner has an address used nowhere else in this test, so finding it in the peers answer
  // can only come from this request.
  EXPECT_EQ(service.handle(request("POST", "/servers/join", "{\"server\":\"127.0.0.1:50000\"}", "127.0.0.9"), 0).status,
            202);
  // The text must match a listed server in full. Another port at the same address is 404, while a
  // text that is not an endpoint is 400.
  EXPECT_EQ(service.handle(request("POST", "/servers/join", "{\"server\":\"127.0.0.1:50001\"}"), 0).status, 404);
  EXPECT_EQ(service.handle(request("POST", "/servers/join", "{\"server\":\"nowhere\"}"), 0).status, 400);
  const std::string asked = "{\"relayed\":\"127.0.0.1:50000\",\"token\":\"" + kToken + "\"}";
  const ServiceResponse peers = service.handle(request("POST", "/servers/peers", asked, "127.0.0.2"), 1);
  EXPECT_EQ(peers.status, 200);
  EXPECT_NE(peers.body.find("127.0.0.9"), std::string::npos);
  const std::string someone_else = "{\"relayed\":\"127.0.0.1:50000\",\"token\":\"" + std::string(32, 'e') + "\"}";
  // The request comes from the host's own address and names the right match, so the token is the
  // only thing that differs. The answer is the same 404 an unknown server gets.
  EXPECT_EQ(service.handle(request("POST", "/servers/peers", someone_else), 1).status, 404);
  // A minute later (the host still beating) the joiner has gone from the list.
  for (double t : {20.0, 40.0, 60.0})
    ASSERT_EQ(service.handle(request("POST", "/servers", announcement_json(a), "127.0.0.2"), t).status, 200);
  // The joiner asked at 0 and is 61 seconds old here. The beats at 20, 40 and 60 keep the match
  // itself listed, so a 200 without the joiner shows that only the joiner has expired.
  const ServiceResponse later = service.handle(request("POST", "/servers/peers", asked, "127.0.0.2"), 61);
  EXPECT_EQ(later.status, 200);
  EXPECT_EQ(later.body.find("127.0.0.9"), std::string::npos);
}

}  // namespace
}  // namespace online
