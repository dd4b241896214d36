// Datagrams beside the game's connections, on a server's own socket. A datagram that begins
// with four 0xFF bytes belongs to no connection (the transport never sends one): it goes to the
// process's responder, whose answer leaves from the same socket, so the one who asked hears it
// from the game port itself. The list service's proof that a server runs where it says uses it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/os/ipv4.h"

namespace engine::net {

inline constexpr std::array<std::uint8_t, 4> kOutOfBandPrefix{0xFF, 0xFF, 0xFF, 0xFF};

bool is_out_of_band(std::span<const std::uint8_t> datagram);

// Given a whole datagram (its prefix included) and its sender, the answer to send back, if any.
using OutOfBandResponder =
    std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t> datagram, const os::Endpoint& sender)>;

// The process's responder (main thread); an empty one answers nothing.
void set_out_of_band_responder(OutOfBandResponder responder);
// What the responder answers; called by the transports for each out-of-band datagram.
std::optional<std::vector<std::uint8_t>> answer_out_of_band(std::span<const std::uint8_t> datagram,
                                                            const os::Endpoint& sender);

}  // namespace engine::net
