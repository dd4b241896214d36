// The captions of the server browser's online entries: the name shown for a host name,
// and the caption after a ping cycle, which alternates between "..., Latency: 45" and
// "...: Cannot Reach!" without ever growing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lobby {

// "North Online Server" for "North-1.example.net": the part before the first '-'.
std::string online_caption(std::string_view host_name);

// The caption after a ping: `ms` is the echo time, or nothing when the echo failed.
std::string caption_after_ping(std::string caption, std::optional<int> ms);

}  // namespace lobby
