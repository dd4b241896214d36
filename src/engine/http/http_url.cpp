#include "engine/http/http_url.h"

#include <charconv>

namespace engine::http {

namespace {

constexpr std::string_view kPlain = "http://", kSecure = "https://";

}  // namespace

// The scheme's usual port is left out: https with 443 prints none, https with 8443 prints ":8443".
std::string Url::to_string() const {
  const std::uint16_t usual = secure ? 443 : 80;
  return std::string(secure ? kSecure : kPlain) + host + (port == usual ? "" : ":" + std::to_string(port)) + path;
}

bool Url::names_loopback() const {
  if (host == "localhost") return true;
  const auto address = os::Ipv4Address::parse(host);
  return address && address->is_loopback();
}

std::optional<Url> parse_url(std::string_view text, std::string& error) {
  Url url;
  std::string_view rest;
  if (text.substr(0, kPlain.size()) == kPlain) {
    rest = text.substr(kPlain.size());
  } else if (text.substr(0, kSecure.size()) == kSecure) {
    rest = text.substr(kSecure.size());
    url.secure = true;
    url.port = 443;
  } else {
    error = "\"" + std::string(text) + "\" is not an http:// or https:// address";
    return std::nullopt;
  }
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) {
    error = "\"" + std::string(text) + "\" has spaces";
    return std::nullopt;
  }
  // The colon is sought only before the first slash, so "host:8080/a:b" gives port 8080 and path
  // "/a:b". Without a slash, npos takes all of the rest and the path stays "/".
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(rest.substr(slash));
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    int n = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), n);
    // An empty port fails through ec, "80x" through ptr, and 0 or 70000 through the range, which
    // also keeps the cast below lossless.
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || n < 1 || n > 65535) {
      error = "\"" + std::string(text) + "\" has a bad port";
      return std::nullopt;
    }
    url.port = static_cast<std::uint16_t>(n);
    authority = authority.substr(0, colon);
  }
  // User names, bracketed IPv6 hosts and a query straight after the host are turned away too.
  if (authority.empty() || authority.find_first_of("@?#[]") != std::string_view::npos) {
    error = "\"" + std::string(text) + "\" names no host";
    return std::nullopt;
  }
  url.host = std::string(authority);
  return url;
}

bool plain_http_allowed(const Url& url, const ClientTrust& trust, std::optional<os::Ipv4Address> address) {
  if (url.secure || trust.allow_plain_http) return true;
  // A looked-up address overrules the name: "localhost" is refused if it resolved elsewhere.
  return address ? address->is_loopback() : url.names_loopback();
}

std::string plain_http_refusal(const Url& url) {
  return "plain http:// to " + url.host +
         " is refused: it would cross the network unencrypted (use https://, or allow it with --allow-plain-http)";
}

std::string plain_http_warning(const Url& url, const ClientTrust& trust) {
  if (url.secure || !trust.allow_plain_http || url.names_loopback()) return "";
  return "plain http:// to " + url.host + " crosses the network unencrypted (allowed by --allow-plain-http)";
}

}  // namespace engine::http
