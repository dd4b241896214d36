/*
 * Reads and prints dotted IPv4 text, strictly: the whole input must match or nothing is returned.
 * Endpoint parsing splits at the last colon and leaves the left side to the address parser.
 */
#include "engine/os/ipv4.h"

#include <charconv>

namespace engine::os {

std::optional<Ipv4Address> Ipv4Address::parse(std::string_view text) {
  std::uint32_t value = 0;
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return std::nullopt;
      ++p;
    }
    // At most three digits a part, so "0001" or a long run of digits cannot wrap around.
    const char* digits_end = p;
    while (digits_end != end && digits_end - p < 4 && *digits_end >= '0' && *digits_end <= '9') ++digits_end;
    // The scan stops after four digits, enough to tell that a part is too long. Leading zeros pass
    // and stay decimal: "010" is 10.
    if (digits_end == p || digits_end - p > 3) return std::nullopt;
    unsigned byte = 0;
    std::from_chars(p, digits_end, byte);
    if (byte > 255) return std::nullopt;
    value = (value << 8) | byte;
    p = digits_end;
  }
  if (p != end) return std::nullopt;
  return Ipv4Address{value};
}

std::optional<Endpoint> Endpoint::parse(std::string_view text) {
  const size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto address = Ipv4Address::parse(text.substr(0, colon));
  const std::string_view digits = text.substr(colon + 1);
  // Wider than a port, so 65536 is seen as out of range instead of wrapping to 0.
  unsigned port = 0;
  const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (!address || digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || port < 1 ||
      port > 65535)
    return std::nullopt;
  return Endpoint{*address, static_cast<std::uint16_t>(port)};
}

std::string Ipv4Address::to_string() const {
  return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
         std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

}  // namespace engine::os
