// Marks a networked object whose pose travels in the snapshots (tanks, bots) or only with its
// spawn (a shell, which every peer plays out from where it was fired). Every peer that does not
// move the object itself shows it from one buffer of poses stamped with the times they
// describe: a little in the past, between the two poses around that moment; past the newest
// pose it carries on along the last motion for at most kMaxExtrapolation, then holds; and a
// pose that arrives and changes what was being shown (after a stretch carried on, a late
// snapshot) is blended in, most of it within kCorrectionSeconds, instead of snapping there. The same buffer is
// the server's history of where the object stood, for checking hits by the moment a shooter
// saw. The owner of an object (a client's own tank) moves it itself and reports its pose; the
// server checks each report against what the object can really do (speed, turn, climb).
#pragma once

#include <deque>
#include <optional>

#include "engine/core/component.h"
#include "engine/net/movement_budget.h"
#include "engine/net/protocol.h"

namespace engine {
template <class T>
class ClassBuilder;
}

namespace engine::net {

// The longest stretch a pose is carried on past the newest one heard.
inline constexpr double kMaxExtrapolation = 0.25;
// How long a correction takes to blend in, and the jump beyond which it is a teleport (a
// respawn) that shows at once.
inline constexpr double kCorrectionSeconds = 0.3;
inline constexpr float kTeleportDistance = 6.0f;
// The history kept (seconds): interpolation's needs and the longest rewind for a hit check.
inline constexpr double kPoseHistorySeconds = 1.5;

class NetworkPose final : public Component {
 public:
  // How receivers follow the object: by the snapshots' poses, or by playing its own motion from
  // its spawn (a shell: its pose travels with the spawn only).
  enum class Follow { Snapshots, Spawn };
  Follow follow = Follow::Snapshots;
  // What its owner may make it do, checked on the server for every pose it reports (metres a
  // second on the ground, degrees a second about the upright, metres a second upwards).
  float max_speed = 25.0f;
  float max_turn_rate = 400.0f;
  float max_climb = 12.0f;
  MovementLimits limits() const { return {max_speed, max_turn_rate, max_climb}; }

  // ---- the buffer ----
  // A pose the object had at `time` (the server's timeline, seconds). `shown_at` is the moment
  // being shown now: what the new pose changes there is blended in rather than jumped to.
  void add_sample(double time, const Pose& pose, std::optional<double> shown_at = std::nullopt);
  // The pose at `time`: between the samples around it, carried on past the newest for at most
  // kMaxExtrapolation, the oldest before the first; nothing without samples.
  std::optional<Pose> sample_at(double time) const;
  // What to show at `time`, `dt` seconds after the last call: the sample with the blend of the
  // corrections still going.
  std::optional<Pose> shown(double time, double dt);
  double newest_time() const { return samples_.empty() ? -1e30 : samples_.back().time; }
  void clear_samples();
  std::size_t sample_count() const { return samples_.size(); }

  // ---- server side: the owner's reports ----
  double accepted_time = -1;  // the owner's time of the last pose accepted
  Pose accepted_pose;
  bool needs_correction = false;
  MovementBudget budget;  // what the owner may still move it by
  // Set by the game when the owner is to put its object back at a start position (a
  // respawn): its next report there is taken however far that is, once.
  bool allow_jump_to_start = false;

  static void describe(ClassBuilder<NetworkPose>& c);

 private:
  std::string follow_name() const;
  void set_follow_name(std::string name);

  struct Sample {
    double time;
    Pose pose;
  };
  std::deque<Sample> samples_;
  Vec3 offset_;  // the position correction still being blended in
  Quat turn_ = Quat::identity();  // and the rotation's
};

// Where an object stands now, as a pose message carries it.
Pose pose_of(const GameObject& object);

}  // namespace engine::net
