/*
 * Builds captions by editing the end of the previous one: an old result is cut off before the new
 * one is appended, so repeated pings do not lengthen it.
 */
#include "lobby/latency_caption.h"

namespace lobby {

namespace {
constexpr std::string_view kUnreachable = ": Cannot Reach!";
constexpr std::string_view kLatency = ", Latency: ";

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

// The characters after the caption's last ':' (the latency number).
size_t tail_after_last_colon(const std::string& s) {
  // No colon gives 0, so a caller removes nothing.
  const size_t colon = s.rfind(':');
  return colon == std::string::npos ? 0 : s.size() - colon - 1;
}
}  // namespace

std::string online_caption(std::string_view host_name) {
  // Without a '-', find gives npos and substr keeps the whole name.
  return std::string(host_name.substr(0, host_name.find('-'))) + " Online Server";
}

std::string caption_after_ping(std::string caption, std::optional<int> ms) {
  if (contains(caption, "Cannot Reach!") && caption.size() >= kUnreachable.size())
    caption.resize(caption.size() - kUnreachable.size());
  const bool has_latency = contains(caption, kLatency);
  if (ms) {
    // For ", Latency: 45" the tail is " 45"; removing it leaves the colon, and a space and the new
    // number follow.
    if (has_latency) caption.resize(caption.size() - tail_after_last_colon(caption));
    return caption + (has_latency ? " " : std::string(kLatency)) + std::to_string(*ms);
  }
  // For ", Latency: 45" the cut is 10 + 3 = 13 characters, the whole suffix.
  if (has_latency) {
    // ", Latency: " is 11 characters with the space the number follows.
    const size_t cut = kLatency.size() - 1 + tail_after_last_colon(caption);
    caption.resize(caption.size() >= cut ? caption.size() - cut : 0);
  }
  return caption + std::string(kUnreachable);
}

}  // namespace lobby
