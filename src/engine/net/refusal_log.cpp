/*
 * Keeps a fading offence count and thins out repeated log lines, both driven by the caller's
 * `now`.
 */
#include "engine/net/refusal_log.h"

#include <algorithm>

#include "engine/log/log.h"

namespace engine::net {

double OffenceScore::value(double now) const {
  return std::max(0.0, value_ - std::max(0.0, now - at_) * kOffenceDecayPerSecond);
}

bool OffenceScore::add(double now) {
  // Fades before adding: eight at once reach the limit, one every two seconds stays at 1.
  value_ = value(now) + 1;
  at_ = now;
  return value_ >= kOffenceLimit;
}

void RefusalLog::write(int connection, const std::string& kind, double now, const std::string& line) {
  Kind& k = kinds_[{connection, kind}];
  if (now < k.next) {
    ++k.held;
    return;
  }
  log_error(k.held > 0 ? line + " (and " + std::to_string(k.held) + " more)" : line);
  k.held = 0;
  k.next = now + 1.0;
}

// Lines held back but not yet reported are dropped too.
void RefusalLog::forget(int connection) {
  std::erase_if(kinds_, [&](const auto& entry) { return entry.first.first == connection; });
}

}  // namespace engine::net
