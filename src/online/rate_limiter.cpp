/*
 * Keeps a token bucket per address, refilled from the elapsed time when a request arrives: at 20
 * per second, half a second adds 10 tokens, up to the burst.
 */
#include "online/rate_limiter.h"

#include <algorithm>

namespace online {

bool RateLimiter::allow(std::uint32_t address, double now) {
  if (now - last_sweep_ > 10) forget_full(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!fresh) {
    b.tokens = std::min(burst_, b.tokens + (now - b.at) * per_second_);
    b.at = now;
  }
  if (b.tokens < 1) return false;
  b.tokens -= 1;
  return true;
}

void RateLimiter::forget_full(double now) {
  last_sweep_ = now;
  // A full bucket behaves like a new one, so forgetting it changes no answer.
  std::erase_if(buckets_, [&](const auto& item) { return item.second.tokens + (now - item.second.at) * per_second_ >= burst_; });
}

}  // namespace online
