// Marks a networked object whose pose travels on the unreliable channel (tanks, bots,
// shells). The server sends it at the manager's pose rate; other peers place the object
// between the two received poses that bracket a moment a little in the past, so that a
// pose lost or late on the way shows as nothing worse than a slightly longer glide. The
// owner of an object (a client's own tank) moves it itself and reports its pose; the
// server takes it only within what the object could have travelled at `max_speed`.
#pragma once

#include <deque>

#include "engine/core/component.h"
#include "engine/net/protocol.h"

namespace engine {
template <class T>
class ClassBuilder;
}

namespace engine::net {

class NetworkPose final : public Component {
 public:
  // The fastest the object may move (metres a second) when its owner reports its pose.
  float max_speed = 25.0f;

  // ---- receiving side ----
  // A pose the server had at `time` (its clock, seconds); older than the newest is ignored.
  void add_sample(double time, const Pose& pose);
  // The pose at `time` between the samples around it (the newest when past it; nothing
  // before the first sample).
  std::optional<Pose> sample_at(double time) const;
  void clear_samples() { samples_.clear(); }
  std::size_t sample_count() const { return samples_.size(); }

  // ---- server side: the last pose accepted from the owner ----
  double accepted_time = -1;
  Pose accepted_pose;
  bool needs_correction = false;
  // Set by the game when the owner is to put its object back at a start position (a
  // respawn): its next report there is taken however far that is, once.
  bool allow_jump_to_start = false;

  static void describe(ClassBuilder<NetworkPose>& c);

 private:
  struct Sample {
    double time;
    Pose pose;
  };
  std::deque<Sample> samples_;
};

// Where an object stands now, as a pose message carries it.
Pose pose_of(const GameObject& object);

}  // namespace engine::net
