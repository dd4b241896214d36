/*
 * Recognises datagrams by their prefix and hands them to one process-wide responder.
 */
#include "engine/net/out_of_band.h"

#include <algorithm>

namespace engine::net {

namespace {
OutOfBandResponder& responder() {
  // Constructed on first use, so it exists even when set during static initialisation.
  static OutOfBandResponder r;
  return r;
}
}  // namespace

bool is_out_of_band(std::span<const std::uint8_t> datagram) {
  // The size test must come first: std::equal reads four bytes whatever the datagram holds.
  return datagram.size() >= kOutOfBandPrefix.size() &&
         std::equal(kOutOfBandPrefix.begin(), kOutOfBandPrefix.end(), datagram.begin());
}

void set_out_of_band_responder(OutOfBandResponder r) { responder() = std::move(r); }

std::optional<std::vector<std::uint8_t>> answer_out_of_band(std::span<const std::uint8_t> datagram,
                                                            const os::Endpoint& sender) {
  if (!responder() || !is_out_of_band(datagram)) return std::nullopt;
  return responder()(datagram, sender);
}

}  // namespace engine::net
