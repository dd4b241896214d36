/*
 * Turns timed pose samples into smooth motion. add_sample() stores samples in time order and
 * sample_at() interpolates or extrapolates between them. When a new sample alters what is on
 * screen, the difference goes into offset_ and turn_, which shown() adds to the sampled pose and
 * fades out.
 */
#include "engine/net/network_pose.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace engine::net {
namespace {

constexpr std::size_t kMaxSamples = 128;

// A quaternion and its negative are the same rotation; flipping on a negative dot product keeps
// the blend from going the long way round.
Quat shorter_way(Quat from, Quat to) { return Quat::dot(from, to) < 0 ? Quat{-to.x, -to.y, -to.z, -to.w} : to; }

}  // namespace

void NetworkPose::clear_samples() {
  samples_.clear();
  offset_ = Vec3();
  turn_ = Quat::identity();
}

void NetworkPose::add_sample(double time, const Pose& pose, std::optional<double> shown_at) {
  // Must be read before the insert below: it is the pose the old samples gave for the moment on
  // screen.
  const std::optional<Pose> before = shown_at ? sample_at(*shown_at) : std::nullopt;
  // In time order; a second sample for the same moment replaces the first.
  auto at = std::lower_bound(samples_.begin(), samples_.end(), time, [](const Sample& s, double t) { return s.time < t; });
  if (at != samples_.end() && at->time == time) at->pose = pose;
  else samples_.insert(at, {time, pose});
  // Drops the oldest first. The age limit leaves at least two samples, which extrapolation needs
  // for a direction.
  while (samples_.size() > kMaxSamples || (samples_.size() > 2 && samples_.back().time - samples_.front().time > kPoseHistorySeconds))
    samples_.pop_front();
  if (!before) return;
  const std::optional<Pose> after = sample_at(*shown_at);
  if (!after) return;
  const Vec3 jump = before->position - after->position;
  if (jump.length() > kTeleportDistance) {
    // A teleport (a respawn): shown where it is at once.
    offset_ = Vec3();
    turn_ = Quat::identity();
    return;
  }
  // Chosen so that the new pose plus the new correction equals the old pose plus the old one: if x
  // was 5 and is now 4, offset_ grows by 1.
  offset_ = offset_ + jump;
  turn_ = (turn_ * before->rotation * after->rotation.inverse()).normalized();
}

std::optional<Pose> NetworkPose::sample_at(double time) const {
  if (samples_.empty()) return std::nullopt;
  if (samples_.size() == 1 || time <= samples_.front().time) return samples_.front().pose;
  const Sample& last = samples_.back();
  if (time >= last.time) {
    // Past the newest: on along the last motion, for a while.
    const Sample& prev = samples_[samples_.size() - 2];
    const double span = last.time - prev.time;
    if (span <= 1e-6) return last.pose;
    // Samples at 1.0 and 1.1 asked for 1.15 give t = 0.5, if the cap allows, so the motion runs on
    // by half a step.
    const float t = float(std::min(time - last.time, kMaxExtrapolation) / span);
    return Pose{last.pose.position + (last.pose.position - prev.pose.position) * t,
                Quat::slerp_unclamped(prev.pose.rotation, shorter_way(prev.pose.rotation, last.pose.rotation), 1 + t).normalized()};
  }
  // The time lies strictly inside the range here, so b is neither the first sample nor the end.
  // Between 2.0 and 2.1, time 2.025 gives t = 0.25.
  const auto b = std::lower_bound(samples_.begin(), samples_.end(), time, [](const Sample& s, double t) { return s.time < t; });
  const Sample& a = *(b - 1);
  const float t = float((time - a.time) / (b->time - a.time));
  return Pose{a.pose.position + (b->pose.position - a.pose.position) * t,
              Quat::slerp(a.pose.rotation, shorter_way(a.pose.rotation, b->pose.rotation), t)};
}

std::optional<Pose> NetworkPose::shown(double time, double dt) {
  std::optional<Pose> p = sample_at(time);
  if (!p) return p;
  // The corrections fade out exponentially: most of each within kCorrectionSeconds.
  const float keep = float(std::exp(-std::max(0.0, dt) * 3.0 / kCorrectionSeconds));
  offset_ = offset_ * keep;
  turn_ = Quat::slerp(Quat::identity(), turn_, keep);
  if (offset_.length() < 1e-4f) offset_ = Vec3();
  p->position = p->position + offset_;
  p->rotation = (turn_ * p->rotation).normalized();
  return p;
}

std::string NetworkPose::follow_name() const { return follow == Follow::Spawn ? "spawn" : "snapshots"; }
// Any name other than "spawn" selects Snapshots.
void NetworkPose::set_follow_name(std::string name) { follow = name == "spawn" ? Follow::Spawn : Follow::Snapshots; }

void NetworkPose::describe(ClassBuilder<NetworkPose>& c) {
  c.field("max_speed", &NetworkPose::max_speed)
      .field("max_turn_rate", &NetworkPose::max_turn_rate)
      .field("max_climb", &NetworkPose::max_climb)
      .property("follow", &NetworkPose::follow_name, &NetworkPose::set_follow_name);
}

Pose pose_of(const GameObject& object) {
  return {object.transform().position(), object.transform().rotation()};
}

}  // namespace engine::net
