/*
 * Encodes and decodes scene changes, ready reports, client ticks and the pose entries inside them.
 * The message writers put the type byte first, while the readers expect the caller to have taken
 * it already. Readers fill their output as they go, so after a false return it may be partly
 * overwritten and must be dropped. A decoded pose is close to the one sent, not equal to it.
 */
#include "engine/net/protocol.h"

#include <algorithm>
#include <cmath>

namespace engine::net {
namespace {

constexpr float kPositionStep = 0.02f;  // metres per step of the narrow form
// 650 m is 32500 steps of 2 cm, just inside the 32767 a signed 16-bit step can hold; a larger
// limit needs a larger step.
constexpr float kNarrowLimit = 650.0f;  // |coordinate| the narrow form carries
constexpr float kQuatPartLimit = 0.70710678f;  // the three smallest parts lie in ±1/√2
constexpr std::uint32_t kPartBits = 10;
constexpr std::uint32_t kPartMax = (1u << kPartBits) - 1;

// A NaN or infinite coordinate fails these comparisons and so takes the float form, never reaching
// lround.
bool fits_narrow(const Vec3& p) {
  return std::fabs(p.x) < kNarrowLimit && std::fabs(p.y) < kNarrowLimit && std::fabs(p.z) < kNarrowLimit;
}

std::uint16_t to_step(float v) {
  // The signed step travels as its two's complement bits: -1 m is step -50, sent as 65486, which
  // from_step casts back to -50.
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v / kPositionStep)));
}
float from_step(std::uint16_t s) { return static_cast<float>(static_cast<std::int16_t>(s)) * kPositionStep; }

}  // namespace

std::uint32_t pack_rotation(Quat q) {
  float parts[4] = {q.x, q.y, q.z, q.w};
  const float length = std::sqrt(parts[0] * parts[0] + parts[1] * parts[1] + parts[2] * parts[2] + parts[3] * parts[3]);
  // The negated comparison also catches NaN; a quaternion with no usable length goes out as the
  // identity.
  if (!(length > 1e-6f) || !std::isfinite(length)) return pack_rotation(Quat::identity());
  int largest = 0;
  for (int i = 0; i < 4; ++i) {
    parts[i] /= length;
    if (std::fabs(parts[i]) > std::fabs(parts[largest])) largest = i;
  }
  // q and -q are one rotation: make the dropped part positive so it can be rebuilt.
  const float sign = parts[largest] < 0 ? -1.0f : 1.0f;
  // The dropped part's index takes the top two bits, the others follow in order at shifts 20, 10
  // and 0. For the identity w is dropped (index 3) and each zero part becomes 0.5 * 1023, rounded
  // to 512, which unpacks to about 0.0007.
  std::uint32_t packed = static_cast<std::uint32_t>(largest) << 30;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    const float unit = std::clamp((parts[i] * sign + kQuatPartLimit) / (2 * kQuatPartLimit), 0.0f, 1.0f);
    packed |= static_cast<std::uint32_t>(std::lround(unit * kPartMax)) << shift;
    shift -= 10;
  }
  return packed;
}

Quat unpack_rotation(std::uint32_t packed) {
  const int largest = static_cast<int>(packed >> 30);
  float parts[4];
  float sum = 0;
  int shift = 20;
  for (int i = 0; i < 4; ++i) {
    if (i == largest) continue;
    const float unit = static_cast<float>((packed >> shift) & kPartMax) / kPartMax;
    parts[i] = unit * 2 * kQuatPartLimit - kQuatPartLimit;
    sum += parts[i] * parts[i];
    shift -= 10;
  }
  // Arbitrary bits can hold three parts near the limit, whose squares sum to 1.5; the max keeps
  // the square root from giving NaN.
  parts[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
  return {parts[0], parts[1], parts[2], parts[3]};
}

void write_scene_change(WireWriter& w, const SceneChange& c) {
  w.write_u8(static_cast<std::uint8_t>(MessageType::SceneChange));
  w.write_string(c.scene);
  w.write_packed_u32(c.generation);
  w.write_packed_i32(c.connection);
}

bool read_scene_change(WireReader& r, SceneChange& c) {
  return r.read_string(c.scene) && r.read_packed_u32(c.generation) && r.read_packed_i32(c.connection) && r.at_end() &&
         c.scene.size() <= kMaxStringBytes;
}

void write_ready(WireWriter& w, std::uint32_t generation) {
  w.write_u8(static_cast<std::uint8_t>(MessageType::Ready));
  w.write_packed_u32(generation);
}

void write_client_tick(WireWriter& w, const ClientTick& t) {
  w.write_u8(static_cast<std::uint8_t>(MessageType::ClientTick));
  w.write_packed_u32(t.snapshot);
  w.write_packed_u32(t.world_taken);
  w.write_u8(t.generation);
  w.write_packed_u32(static_cast<std::uint32_t>(t.samples.size()));
  for (const OwnerSample& s : t.samples) {
    w.write_packed_u32(s.time_ms);
    write_pose_entry(w, {s.net_id, s.pose, false});
  }
}

bool read_client_tick(WireReader& r, ClientTick& t) {
  std::uint32_t count = 0;
  // The count is bounded before the resize below, so a message cannot ask for a huge allocation.
  if (!r.read_packed_u32(t.snapshot) || !r.read_packed_u32(t.world_taken) || !r.read_u8(t.generation) ||
      !r.read_packed_u32(count) || count > kMaxOwnerSamples)
    return false;
  t.samples.resize(count);
  for (OwnerSample& s : t.samples) {
    PoseEntry e;
    // A correction is the server's word to an owner, so a client's report carrying that flag is
    // malformed.
    if (!r.read_packed_u32(s.time_ms) || !read_pose_entry(r, e) || e.correction) return false;
    s.net_id = e.net_id;
    s.pose = e.pose;
  }
  return r.at_end();
}

void write_pose_entry(WireWriter& w, const PoseEntry& e) {
  const bool wide = !fits_narrow(e.pose.position);
  // Two flag bits leave 30 for the id. Id 5 in the narrow form with a correction gives 20 | 1 =
  // 21.
  w.write_packed_u32(e.net_id << 2 | (wide ? 2u : 0u) | (e.correction ? 1u : 0u));
  if (wide) {
    w.write_vec3(e.pose.position);
  } else {
    w.write_u16(to_step(e.pose.position.x));
    w.write_u16(to_step(e.pose.position.y));
    w.write_u16(to_step(e.pose.position.z));
  }
  w.write_u32(pack_rotation(e.pose.rotation));
}

bool read_pose_entry(WireReader& r, PoseEntry& e) {
  std::uint32_t head = 0;
  if (!r.read_packed_u32(head)) return false;
  e.net_id = head >> 2;
  e.correction = head & 1u;
  if (head & 2u) {
    if (!r.read_vec3(e.pose.position)) return false;
  } else {
    std::uint16_t x = 0, y = 0, z = 0;
    if (!r.read_u16(x) || !r.read_u16(y) || !r.read_u16(z)) return false;
    e.pose.position = {from_step(x), from_step(y), from_step(z)};
  }
  std::uint32_t rotation = 0;
  if (!r.read_u32(rotation)) return false;
  e.pose.rotation = unpack_rotation(rotation);
  // Id 0 names no object, so such an entry is refused even though its bytes were whole.
  return e.net_id != 0;
}

}  // namespace engine::net
