/*
 * Holds the latest reported values and two short histories, and derives averages and rates from
 * them when a snapshot is taken. Tick times go into a ring of one-second slots, network totals
 * into a short list of samples. Reports and snapshots may come from different threads, so each
 * operation takes the one mutex before it touches the figures.
 */
#include "engine/ops/server_figures.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace engine {

namespace {

// Drops the fraction: 61.9 s gives 61. The epoch is the steady clock's own, so the number is no
// calendar time.
std::int64_t whole_seconds(OpsClock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

double seconds_between(OpsClock::time_point from, OpsClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

ServerFigures& ServerFigures::of(Engine& engine) { return engine.local<ServerFigures>(); }

void ServerFigures::report_map(std::string map) {
  std::lock_guard lock(mutex_);
  map_ = std::move(map);
}

void ServerFigures::report_match(const MatchFigures& match) {
  std::lock_guard lock(mutex_);
  match_ = match;
}

void ServerFigures::clear_match() {
  std::lock_guard lock(mutex_);
  match_.reset();
}

void ServerFigures::record_tick(double seconds, OpsClock::time_point now) {
  // One NaN or infinity would spoil its slot's sum, and with it the mean, until the slot left the
  // window. A rejected tick does not renew last_tick_ either.
  if (!std::isfinite(seconds) || seconds < 0) return;
  std::lock_guard lock(mutex_);
  const std::int64_t second = whole_seconds(now);
  // Seconds 65, 125 and 185 all share slot 5. A slot that still holds another second is restarted
  // on first use, so old ticks need no separate clean-up.
  TickSecond& slot = ticks_[static_cast<std::size_t>(second % kTickWindowSeconds)];
  if (slot.second != second) slot = TickSecond{second, 0, 0, 0};
  slot.sum += seconds;
  slot.worst = std::max(slot.worst, seconds);
  ++slot.count;
  last_tick_ = now;
}

void ServerFigures::report_network(const NetworkFigures& network, OpsClock::time_point now) {
  std::lock_guard lock(mutex_);
  // Totals that go back mean the layer started over: rates restart from this report.
  if (!traffic_.empty() && (network.bytes_in_total < traffic_.back().in || network.bytes_out_total < traffic_.back().out))
    traffic_.clear();
  network_ = network;
  const TrafficSample sample{now, network.bytes_in_total, network.bytes_out_total};
  // Measures from the sample before the newest. Reports at 0.0, 0.5, 0.9 and 1.2 s leave samples
  // at 0.0, 0.9 and 1.2: 0.9 replaces 0.5, and 1.2 is appended.
  if (traffic_.size() >= 2 && seconds_between(traffic_[traffic_.size() - 2].when, now) < 1.0)
    traffic_.back() = sample;  // the newest sample follows the totals until a second has passed
  else
    traffic_.push_back(sample);
  // Keep the newest sample that is at least the window old, as the base of the rate.
  while (traffic_.size() > 2 && seconds_between(traffic_[1].when, now) >= kRateWindowSeconds)
    traffic_.erase(traffic_.begin());
}

void ServerFigures::set_draining(bool draining) {
  std::lock_guard lock(mutex_);
  draining_ = draining;
}

void ServerFigures::set_hosting(bool hosting) {
  std::lock_guard lock(mutex_);
  hosting_ = hosting;
}

FiguresSnapshot ServerFigures::snapshot(OpsClock::time_point now) const {
  std::lock_guard lock(mutex_);
  FiguresSnapshot s;
  s.map = map_;
  s.match = match_;
  s.network = network_;
  s.draining = draining_;
  s.hosting = hosting_;

  const std::int64_t second = whole_seconds(now);
  double sum = 0, worst = 0;
  std::uint64_t count = 0;
  for (const TickSecond& slot : ticks_) {
    // At second 100 the slots for 41 to 100 count. Unused slots need their own test, since -1
    // would pass the window test during the clock's first minute.
    if (slot.second < 0 || slot.second <= second - kTickWindowSeconds || slot.second > second) continue;
    sum += slot.sum;
    worst = std::max(worst, slot.worst);
    count += slot.count;
  }
  if (count > 0) {
    // Divides the total time by the total count, so each tick weighs the same however many shared
    // its second.
    s.tick_mean_seconds = sum / static_cast<double>(count);
    s.tick_worst_seconds = worst;
  }
  // `now` is taken before the lock, so a tick recorded in between can be later than it; the clamp
  // keeps the age from going negative.
  if (last_tick_) s.seconds_since_tick = std::max(0.0, seconds_between(*last_tick_, now));

  if (traffic_.size() >= 2) {
    const TrafficSample& base = traffic_.front();
    const TrafficSample& last = traffic_.back();
    const double span = seconds_between(base.when, last.when);
    // Too short a span gives no rate, which also rules out division by zero. The unsigned
    // differences cannot wrap, because report_network clears the samples when a total falls.
    if (span >= 1.0) {
      s.bytes_in_per_second = static_cast<double>(last.in - base.in) / span;
      s.bytes_out_per_second = static_cast<double>(last.out - base.out) / span;
    }
  }
  return s;
}

void ServerFigures::reset() {
  std::lock_guard lock(mutex_);
  map_.reset();
  match_.reset();
  // Value-initialising puts each slot's second back to -1, the unused mark.
  ticks_ = {};
  last_tick_.reset();
  network_.reset();
  traffic_.clear();
  draining_ = false;
  hosting_ = false;
}

}  // namespace engine
