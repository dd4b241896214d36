#include "engine/net/clock_sync.h"

#include <algorithm>
#include <vector>

namespace engine::net {
namespace {

constexpr double kWindowSeconds = 2.0;
// The shown moment's pace may differ from the clock's by this much while the delay eases.
constexpr double kMostWarp = 0.05;
// A margin over the two intervals and the jitter (a frame's worth of lateness in the reading).
constexpr double kMargin = 0.01;

}  // namespace

void StampClock::reset() {
  window_.clear();
  best_offset_ = 0;
  offset_ = 0;
  offset_set_ = false;
  jitter_ = 0;
  delay_ = -1;
  shown_ = -1e30;
}

void StampClock::heard(double stamp, double local) {
  window_.emplace_back(local, stamp - local);
  while (!window_.empty() && window_.front().first < local - kWindowSeconds) window_.pop_front();
  measure();
  if (!offset_set_) offset_ = best_offset_;
  offset_set_ = true;
}

void StampClock::measure() {
  best_offset_ = -1e30;
  for (const auto& [at, offset] : window_) best_offset_ = std::max(best_offset_, offset);
  std::vector<double> late;
  late.reserve(window_.size());
  for (const auto& [at, offset] : window_) late.push_back(best_offset_ - offset);
  const std::size_t nth = late.size() * 9 / 10;
  std::nth_element(late.begin(), late.begin() + std::ptrdiff_t(std::min(nth, late.size() - 1)), late.end());
  jitter_ = late[std::min(nth, late.size() - 1)];
}

double StampClock::target_delay() const { return 2 * interval_ + jitter_ + kMargin; }

double StampClock::shown_time(double local, double dt) {
  const double target = target_delay();
  if (delay_ < 0) delay_ = target;
  const double step = kMostWarp * std::max(0.0, dt);
  offset_ = std::clamp(best_offset_, offset_ - step, offset_ + step);
  delay_ = std::clamp(target, delay_ - step, delay_ + step);
  shown_ = std::max(shown_, newest(local) - delay_);
  return shown_;
}

}  // namespace engine::net
