// A peer's reading of another's timeline from stamped messages as they arrive: the server's
// on a client (from snapshots), the owners' on a server (from their poses). It keeps the last
// couple of seconds of (stamp − arrival): the largest is the least delayed message, so the
// stamp a message arriving now at best carries is the clock plus that; how much later than
// that the others came is the jitter. The reading follows that estimate at an even pace
// (easing toward it when it moves, never jumping), so `newest(now)` moves on with the clock.
// The moment shown of others' objects is that, less about two intervals and the jitter (so
// that two stamped poses are nearly always on hand around it), and it too changes its pace by
// at most a few percent while the jitter moves.
#pragma once

#include <deque>
#include <utility>

namespace engine::net {

class StampClock {
 public:
  // `interval`: the seconds between the stamped messages (a tick).
  explicit StampClock(double interval = 1.0 / 30) : interval_(interval) {}

  void set_interval(double interval) { interval_ = interval; }
  // A message stamped `stamp` (the other's timeline) arrived at `local` (this peer's).
  void heard(double stamp, double local);
  bool started() const { return !window_.empty(); }
  void reset();

  // The stamp of the freshest message that may arrive at `local`, as the reading has it.
  double newest(double local) const { return local + offset_; }
  // How much later than the freshest the messages of the window came (90th percentile).
  double jitter() const { return jitter_; }
  // What the shown moment lags the newest by now, and aims at.
  double delay() const { return delay_; }
  double target_delay() const;

  // The moment to show others' objects at, at `local`, `dt` after the last call: never going
  // back, and easing between delays.
  double shown_time(double local, double dt);

 private:
  void measure();

  double interval_;
  std::deque<std::pair<double, double>> window_;  // (arrival, stamp − arrival)
  double best_offset_ = 0;
  double offset_ = 0;  // the reading: easing toward best_offset_
  bool offset_set_ = false;
  double jitter_ = 0;
  double delay_ = -1;  // not yet set
  double shown_ = -1e30;
};

}  // namespace engine::net
