// An "http://host[:port][/path]" address of an online service, split into its parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::http {

struct Url {
  std::string host;
  std::uint16_t port = 80;
  std::string path = "/";  // always begins with '/'

  std::string to_string() const;
};

// Nothing (with `error` set) for another scheme, an empty host, a bad port or spaces.
std::optional<Url> parse_url(std::string_view text, std::string& error);

}  // namespace engine::http
