// The codes a client's connection errors carry to whoever handles them (the lobby shows a
// message for each): one list, so that the network and the screens that explain its errors
// never disagree on a number.
#pragma once

namespace engine::net::client_error {

inline constexpr int kServerFull = 4;
inline constexpr int kBadMessage = 5;
inline constexpr int kTimedOut = 6;
inline constexpr int kVersionMismatch = 9;
inline constexpr int kNameLookupFailed = 11;

}  // namespace engine::net::client_error
