#include "engine/net/network_pose.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace engine::net {
namespace {

constexpr std::size_t kMaxSamples = 32;

Quat nlerp(Quat a, Quat b, float t) {
  // Along the shorter way; normalised linear blending is indistinguishable from a slerp over
  // the small angles between two poses a tenth of a second apart.
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const float s = dot < 0 ? -1.0f : 1.0f;
  Quat q{a.x + (b.x * s - a.x) * t, a.y + (b.y * s - a.y) * t, a.z + (b.z * s - a.z) * t, a.w + (b.w * s - a.w) * t};
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return length > 0 ? Quat{q.x / length, q.y / length, q.z / length, q.w / length} : b;
}

}  // namespace

void NetworkPose::add_sample(double time, const Pose& pose) {
  if (!samples_.empty() && time <= samples_.back().time) return;
  samples_.push_back({time, pose});
  while (samples_.size() > kMaxSamples) samples_.pop_front();
}

std::optional<Pose> NetworkPose::sample_at(double time) const {
  if (samples_.empty()) return std::nullopt;
  if (time <= samples_.front().time) return samples_.front().pose;
  if (time >= samples_.back().time) return samples_.back().pose;
  for (std::size_t i = 1; i < samples_.size(); ++i) {
    const Sample& b = samples_[i];
    if (b.time < time) continue;
    const Sample& a = samples_[i - 1];
    const float t = static_cast<float>((time - a.time) / (b.time - a.time));
    return Pose{a.pose.position + (b.pose.position - a.pose.position) * t, nlerp(a.pose.rotation, b.pose.rotation, t)};
  }
  return samples_.back().pose;
}

void NetworkPose::describe(ClassBuilder<NetworkPose>& c) { c.field("max_speed", &NetworkPose::max_speed); }

Pose pose_of(const GameObject& object) {
  return {object.transform().position(), object.transform().rotation()};
}

}  // namespace engine::net
