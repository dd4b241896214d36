#include "engine/http/http_url.h"

#include <charconv>

namespace engine::http {

std::string Url::to_string() const {
  return "http://" + host + (port == 80 ? "" : ":" + std::to_string(port)) + path;
}

std::optional<Url> parse_url(std::string_view text, std::string& error) {
  constexpr std::string_view kScheme = "http://";
  if (text.substr(0, kScheme.size()) != kScheme) {
    error = "\"" + std::string(text) + "\" is not an http:// address";
    return std::nullopt;
  }
  if (text.find_first_of(" \t\r\n") != std::string_view::npos) {
    error = "\"" + std::string(text) + "\" has spaces";
    return std::nullopt;
  }
  std::string_view rest = text.substr(kScheme.size());
  Url url;
  const size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) url.path = std::string(rest.substr(slash));
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    int n = 0;
    const auto r = std::from_chars(port.data(), port.data() + port.size(), n);
    if (r.ec != std::errc() || r.ptr != port.data() + port.size() || n < 1 || n > 65535) {
      error = "\"" + std::string(text) + "\" has a bad port";
      return std::nullopt;
    }
    url.port = static_cast<std::uint16_t>(n);
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.find_first_of("@?#[]") != std::string_view::npos) {
    error = "\"" + std::string(text) + "\" names no host";
    return std::nullopt;
  }
  url.host = std::string(authority);
  return url;
}

}  // namespace engine::http
