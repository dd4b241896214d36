// IPv4 addresses and endpoints as the game passes them around: parsed from and printed in
// dotted form, with the few classifications the networking code needs (loopback, multicast).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::os {

struct Ipv4Address {
  std::uint32_t value = 0;  // host byte order: 127.0.0.1 is 0x7F000001

  static constexpr Ipv4Address loopback() { return {0x7F000001u}; }
  static constexpr Ipv4Address any() { return {0}; }
  // "a.b.c.d" with four decimal parts of 0..255 and nothing else; anything else is nothing.
  static std::optional<Ipv4Address> parse(std::string_view text);

  std::string to_string() const;
  bool is_loopback() const { return (value >> 24) == 127; }          // 127.0.0.0/8
  bool is_multicast() const { return (value >> 28) == 0xE; }         // 224.0.0.0/4
  bool is_any() const { return value == 0; }
  friend bool operator==(Ipv4Address, Ipv4Address) = default;
};

struct Endpoint {
  Ipv4Address address;
  std::uint16_t port = 0;

  // "a.b.c.d:port" with a port of 1..65535; anything else is nothing.
  static std::optional<Endpoint> parse(std::string_view text);

  std::string to_string() const { return address.to_string() + ":" + std::to_string(port); }
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

}  // namespace engine::os
