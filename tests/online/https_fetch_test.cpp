// The game's requests to list services over https://, against a TLS endpoint on loopback with
// a certificate authority the test makes: a certificate that verifies and names the host is
// answered; an unknown authority, another name, an expired certificate or a plain HTTP service
// are refused with a sentence saying why, and the request never reaches the server. Plain
// http:// beyond loopback needs the operator's word.
#include <gtest/gtest.h>

#include "engine/http/http_fetch.h"
#include "engine/http/http_service.h"
#include "support/engine_fixture.h"
#include "test_tls.h"

namespace engine::http {
namespace {

using testing_support::Identity;
using testing_support::TestAuthority;
using testing_support::TlsEndpoint;

// A text that does not parse is reported here, and the fetch then goes on with an empty Url
// instead of reading an empty optional. Failures of the fetch itself come back in the reply, so
// callers check status and error.
FetchReply get(const std::string& url_text, const ClientTrust& trust) {
  std::string error;
  const auto url = parse_url(url_text, error);
  EXPECT_TRUE(url) << error;
  FetchRequest request;
  request.url = url.value_or(Url{});
  request.trust = trust;
  return fetch_now(request);
}

class HttpsFetchTest : public ::testing::Test {
 protected:
  // GoogleTest calls this after the fixture's members are built, so the authority and its
  // directory exist before this runs, and the test body comes after it.
  void SetUp() override { testing_support::use_loopback_only(); }
  testing_support::TempDir dir;
  TestAuthority authority;
  // Members are initialised in the order they are declared, so this must stay below dir and
  // authority, which it reads. The false withholds permission for plain HTTP, the same field that
  // the PlainHttp test sets to true.
  ClientTrust trusting{authority.certificate_file(dir.path()).string(), false};
};

TEST_F(HttpsFetchTest, ACertificateThatVerifiesAndNamesTheHostIsAnswered) {
  // The first list holds host names and the second holds addresses. The certificate carries one of
  // each, because a URL with a name is checked against the names and a URL with an address against
  // the addresses.
  const Identity named = authority.issue({"localhost"}, {"127.0.0.1"});
  TlsEndpoint endpoint(named, 200, "[]\n");
  // Each literal becomes a std::string, so that the URL below can be joined with +.
  for (const std::string host : {"localhost", "127.0.0.1"}) {
    const FetchReply reply = get("https://" + host + ":" + std::to_string(endpoint.port()) + "/servers", trusting);
    EXPECT_EQ(reply.status, 200) << host << ": " << reply.error;
    EXPECT_EQ(reply.body, "[]\n");
    // The request line carries only the path, without scheme or host, and shows that the request
    // got through the TLS connection to the server.
    EXPECT_NE(endpoint.last_request().find("GET /servers HTTP/1.1"), std::string::npos);
  }
}

TEST_F(HttpsFetchTest, AServerNotTrustedIsRefusedBeforeAnythingIsSent) {
  TestAuthority stranger("Someone Else's CA");
  // Each row spoils one thing and leaves the rest right. In the first, the certificate is good but
  // the client is given no authority file, which is what trusted = false selects. In the others
  // the client knows the fixture's authority, and the issuer, name, address or dates are wrong.
  // The errors are compared whole, so a change in the wording of the verification messages fails
  // this test as well.
  const struct {
    const char* what;
    Identity identity;
    std::string host;
    bool trusted;
    const char* error;
  } cases[] = {
      {"an authority the client does not know", authority.issue({"localhost"}, {}), "localhost", false,
       "the certificate of localhost does not verify: unable to get local issuer certificate (nothing was sent)"},
      {"a certificate from another authority", stranger.issue({"localhost"}, {}), "localhost", true,
       "the certificate of localhost does not verify: unable to get local issuer certificate (nothing was sent)"},
      {"another host name", authority.issue({"elsewhere.test"}, {}), "localhost", true,
       "the certificate of localhost does not verify: hostname mismatch (nothing was sent)"},
      {"another address", authority.issue({}, {"127.0.0.2"}), "127.0.0.1", true,
       "the certificate of 127.0.0.1 does not verify: IP address mismatch (nothing was sent)"},
      {"an expired certificate", authority.issue({"localhost"}, {}, -30, -1), "localhost", true,
       "the certificate of localhost does not verify: certificate has expired (nothing was sent)"},
  };
  for (const auto& c : cases) {
    // A new endpoint for each row starts its counts afresh, so the connection and byte counts
    // below belong to this row alone.
    TlsEndpoint endpoint(c.identity, 200, "[]\n");
    const FetchReply reply =
        get("https://" + c.host + ":" + std::to_string(endpoint.port()) + "/servers", c.trusted ? trusting : ClientTrust{});
    // Status 0 means that no HTTP answer came; a refusal is told apart from a server's error
    // status this way.
    EXPECT_EQ(reply.status, 0) << c.what;
    EXPECT_EQ(reply.error, c.error) << c.what;
    // One connection proves that the client did reach the server, so the zero bytes below cannot
    // come from a client that never called.
    EXPECT_EQ(endpoint.connections(), 1) << c.what;
    // The client has to open the handshake before it can see a certificate, so this count covers
    // what is sent over the finished connection, such as the request, and not the handshake's own
    // bytes.
    EXPECT_EQ(endpoint.bytes_received(), 0u) << c.what << ": " << endpoint.last_request();
  }
}

TEST_F(HttpsFetchTest, APlainHttpServiceOrAnUnreadableAuthorityFileIsAClearError) {
  std::string error;
  // Settings without a certificate and key give a service that speaks plain HTTP. The port is
  // chosen at start, so it is read back from the service.
  auto plain = Service::start({}, [](const ServiceRequest&) { return ServiceResponse{200, "[]\n"}; }, error);
  ASSERT_TRUE(plain) << error;
  const std::string port = std::to_string(plain->port());
  EXPECT_EQ(get("https://127.0.0.1:" + port + "/servers", trusting).error,
            "the TLS handshake with 127.0.0.1:" + port + " failed (is it an https:// service?)");
  // The same plain port is used again, yet the error is about the file and not the handshake, so
  // the authorities have to be read first.
  const std::string missing = (dir.path() / "no-such-ca.pem").string();
  EXPECT_EQ(get("https://127.0.0.1:" + port + "/servers", {missing, false}).error,
            "cannot read the certificate authorities in " + missing);
  EXPECT_EQ(get("http://127.0.0.1:" + port + "/servers", {}).status, 200);  // plain, on loopback
}

// The list service itself speaks HTTPS with a certificate and key (libmicrohttpd's TLS): the
// game's client verifies it like any other; a plain request there gets no answer, and a key
// that is not the certificate's is an error at start.
TEST_F(HttpsFetchTest, TheServiceServesHttpsWithItsCertificate) {
  const Identity named = authority.issue({}, {"127.0.0.1"});
  ServiceSettings settings;
  settings.tls_certificate = named.certificate_pem();
  settings.tls_key = named.key_pem();
  std::string error;
  // The handler sends back the path it was given, so the body checked below proves that the
  // request was decrypted and reached the handler.
  auto service = Service::start(settings, [](const ServiceRequest& r) { return ServiceResponse{200, r.path + "\n"}; },
                                error);
  ASSERT_TRUE(service) << error;
  const std::string port = std::to_string(service->port());
  const FetchReply reply = get("https://127.0.0.1:" + port + "/servers", trusting);
  EXPECT_EQ(reply.status, 200) << reply.error;
  EXPECT_EQ(reply.body, "/servers\n");
  EXPECT_FALSE(get("http://127.0.0.1:" + port + "/servers", {}).answered());

  // Each issued identity has its own key, so this one does not belong to the certificate still in
  // settings. The first service keeps running; the failed start asks for port 0 and so cannot
  // clash with it.
  settings.tls_key = authority.issue({}, {"127.0.0.1"}).key_pem();
  EXPECT_FALSE(Service::start(settings, [](const ServiceRequest&) { return ServiceResponse{}; }, error));
  EXPECT_EQ(error, "cannot listen on 127.0.0.1:0 (or the certificate and key do not load as PEM, or do not match)");
  // A certificate left without a key is named as such, where a mismatched pair gets the general
  // message above.
  settings.tls_key.clear();
  EXPECT_FALSE(Service::start(settings, [](const ServiceRequest&) { return ServiceResponse{}; }, error));
  EXPECT_EQ(error, "HTTPS needs both a certificate and its key");
}

TEST(PlainHttp, GoesBeyondLoopbackOnlyWithTheOperatorsWord) {
  std::string error;
  // value() throws if a text does not parse, which fails the test at once instead of checking an
  // empty address.
  const auto url = [&](const char* text) { return parse_url(text, error).value(); };
  const ClientTrust strict, allowing{"", true};
  EXPECT_TRUE(plain_http_allowed(url("https://list.example.net"), strict));
  // Loopback is the whole 127.x.x.x block, not only 127.0.0.1.
  EXPECT_TRUE(plain_http_allowed(url("http://127.0.0.5:8080"), strict));
  EXPECT_TRUE(plain_http_allowed(url("http://localhost:8080"), strict));
  EXPECT_FALSE(plain_http_allowed(url("http://list.example.net"), strict));
  // An address on a private network is still beyond loopback, so it needs permission like a public
  // name.
  EXPECT_FALSE(plain_http_allowed(url("http://10.0.0.8:8080"), strict));
  EXPECT_TRUE(plain_http_allowed(url("http://list.example.net"), allowing));
  // Once the name is looked up, its address decides.
  EXPECT_TRUE(plain_http_allowed(url("http://me.example.net"), strict, os::Ipv4Address::loopback()));
  EXPECT_FALSE(plain_http_allowed(url("http://localhost"), strict, os::Ipv4Address::parse("10.0.0.8")));
  EXPECT_EQ(plain_http_warning(url("http://list.example.net"), allowing),
            "plain http:// to list.example.net crosses the network unencrypted (allowed by --allow-plain-http)");
  // The warning stays empty where permission was not needed, on loopback or over https, even
  // though this client has it.
  EXPECT_EQ(plain_http_warning(url("http://127.0.0.1"), allowing), "");
  EXPECT_EQ(plain_http_warning(url("https://list.example.net"), allowing), "");
}

TEST(Urls, ReadBothSchemesWithTheirUsualPorts) {
  std::string error;
  const auto secure = parse_url("https://list.example.net/v1", error);
  ASSERT_TRUE(secure) << error;
  EXPECT_TRUE(secure->secure);
  // No port was written, so the scheme supplies 443, and to_string leaves that usual port out
  // again.
  EXPECT_EQ(secure->port, 443);
  EXPECT_EQ(secure->to_string(), "https://list.example.net/v1");
  const auto plain = parse_url("http://list.example.net:8080", error);
  ASSERT_TRUE(plain) << error;
  EXPECT_FALSE(plain->secure);
  // A port that is not the usual one is kept, and an empty path becomes "/".
  EXPECT_EQ(plain->to_string(), "http://list.example.net:8080/");
  EXPECT_FALSE(parse_url("ftp://list.example.net", error));
  EXPECT_EQ(error, "\"ftp://list.example.net\" is not an http:// or https:// address");
}

}  // namespace
}  // namespace engine::http
