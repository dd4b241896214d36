/*
 * Turns a set of objects into a bit-packed message of differences from a baseline, and such a
 * message back into a full set. The reader patches its own copy of the baseline, so both sides
 * must hold identical copies. It reads the header first, because that names the baseline the body
 * needs. Writer and reader mirror each other step by step with the same bit counts and orders, so
 * a change to one needs the same change in the other.
 */
#include "engine/net/snapshot.h"

#include <cmath>

#include "engine/net/bit_stream.h"
#include "engine/net/protocol.h"
#include "engine/net/wire_writer.h"

namespace engine::net {
namespace {

constexpr float kStep = 0.02f;  // metres per position step
// Exp-Golomb orders, from what the values usually are: a tank's move in a few ticks, nearly
// nothing up and down, a few hundredths of a rotation.
constexpr int kAcrossOrder = 3, kUpOrder = 1, kRotationOrder = 2, kWholeOrder = 8;
// Three parts of 10 bits fill the low 30 bits of a packed rotation; the top 2 bits tell which
// component was the largest and is left out.
constexpr int kPartBits = 10;
constexpr std::uint32_t kPartMask = (1u << kPartBits) - 1;

constexpr std::uint32_t kPose = 1, kState = 2, kOwnTime = 4, kUnused = 8;  // an entry's flags

// The clamp keeps the cast defined, and the difference of two clamped positions, at most
// 2,000,000,000, still fits a signed 32-bit integer. At 2 cm a step, 1 m becomes 50.
std::int32_t to_steps(float v) {
  const double s = std::round(double(v) / kStep);
  return s > 1e9 ? 1000000000 : s < -1e9 ? -1000000000 : std::int32_t(s);
}

void write_whole_pose(BitWriter& w, const QuantizedPose& p) {
  w.write_signed(p.x, kWholeOrder);
  w.write_signed(p.y, kWholeOrder);
  w.write_signed(p.z, kWholeOrder);
  w.write_bits(p.rotation, 32);
}

bool read_whole_pose(BitReader& r, QuantizedPose& p) {
  return r.read_signed(p.x, kWholeOrder) && r.read_signed(p.y, kWholeOrder) && r.read_signed(p.z, kWholeOrder) &&
         r.read_bits(p.rotation, 32);
}

// Part 0 sits highest: i = 0 shifts by 20, 1 by 10 and 2 by 0. The result is signed so that two
// parts can be subtracted.
std::int32_t part(std::uint32_t rotation, int i) { return std::int32_t((rotation >> (kPartBits * (2 - i))) & kPartMask); }

void write_pose_change(BitWriter& w, const QuantizedPose& now, const QuantizedPose& before) {
  w.write_signed(now.x - before.x, kAcrossOrder);
  w.write_signed(now.y - before.y, kUpOrder);
  w.write_signed(now.z - before.z, kAcrossOrder);
  // Once the largest component changes, the three parts stand for different components and their
  // differences mean nothing, so the rotation then goes whole.
  const bool same_largest = (now.rotation >> 30) == (before.rotation >> 30);
  w.write_bit(same_largest);
  if (!same_largest) return w.write_bits(now.rotation, 32);
  for (int i = 0; i < 3; ++i) w.write_signed(part(now.rotation, i) - part(before.rotation, i), kRotationOrder);
}

bool read_pose_change(BitReader& r, const QuantizedPose& before, QuantizedPose& now) {
  std::int32_t dx = 0, dy = 0, dz = 0;
  bool same_largest = false;
  if (!r.read_signed(dx, kAcrossOrder) || !r.read_signed(dy, kUpOrder) || !r.read_signed(dz, kAcrossOrder) ||
      !r.read_bit(same_largest))
    return false;
  // Differences of values that fit 32 bits: added as unsigned, so that none overflows.
  now.x = std::int32_t(std::uint32_t(before.x) + std::uint32_t(dx));
  now.y = std::int32_t(std::uint32_t(before.y) + std::uint32_t(dy));
  now.z = std::int32_t(std::uint32_t(before.z) + std::uint32_t(dz));
  if (!same_largest) return r.read_bits(now.rotation, 32);
  std::uint32_t rotation = before.rotation & ~((1u << 30) - 1);
  for (int i = 0; i < 3; ++i) {
    std::int32_t d = 0;
    if (!r.read_signed(d, kRotationOrder)) return false;
    const std::int64_t value = std::int64_t(part(before.rotation, i)) + d;
    // A sum outside 0 to 1023 would spill into the neighbouring part's bits, so 1020 plus 5 fails
    // the read. The 64-bit sum cannot overflow, whatever difference arrives.
    if (value < 0 || value > std::int64_t(kPartMask)) return r.fail(), false;
    rotation |= std::uint32_t(value) << (kPartBits * (2 - i));
  }
  now.rotation = rotation;
  return true;
}

// A behaviour or field the baseline lacks counts as changed. If only fields 0 and 2 differ, the
// mask is 5 and two pairs of length and bytes follow. The 5-bit count carries at most 31
// behaviours, and a mask covers the first 32 fields.
void write_state(BitWriter& w, const ObjectSnapshot& now, const ObjectSnapshot* before) {
  w.write_bits(std::uint32_t(now.fields.size()), 5);
  for (std::size_t b = 0; b < now.fields.size(); ++b) {
    const BehaviourFields& fields = now.fields[b];
    const BehaviourFields* old = before && b < before->fields.size() ? &before->fields[b] : nullptr;
    std::uint32_t mask = 0;
    for (std::size_t f = 0; f < fields.size() && f < 32; ++f)
      if (!old || f >= old->size() || (*old)[f] != fields[f]) mask |= 1u << f;
    w.write_bit(mask != 0);
    if (!mask) continue;
    w.write_unsigned(mask, 2);
    for (std::size_t f = 0; f < fields.size() && f < 32; ++f) {
      if (!(mask & (1u << f))) continue;
      w.write_unsigned(std::uint32_t(fields[f].size()), 2);
      w.write_bytes(fields[f]);
    }
  }
}

// Overlays the changes on the fields already in `object`, which for a known object are the
// baseline's, so fields outside the mask keep their bytes. Returns what was wrong, or an empty
// string.
std::string read_state(BitReader& r, ObjectSnapshot& object) {
  std::uint32_t count = 0;
  if (!r.read_bits(count, 5)) return "truncated state";
  if (count > kMaxSnapshotBehaviours) return "too many behaviours";
  object.fields.resize(count);
  std::size_t total = 0;
  for (std::uint32_t b = 0; b < count; ++b) {
    bool changed = false;
    if (!r.read_bit(changed)) return "truncated state";
    if (!changed) continue;
    std::uint32_t mask = 0;
    if (!r.read_unsigned(mask, 2)) return "truncated state";
    if (!mask) return "an empty field mask";
    BehaviourFields& fields = object.fields[b];
    for (int f = 0; f < 32; ++f) {
      if (!(mask & (1u << f))) continue;
      std::uint32_t length = 0;
      if (!r.read_unsigned(length, 2)) return "truncated state";
      total += length;
      // Checked before the bytes are read, so a huge length is refused first; the limit covers the
      // object's changed fields across its behaviours together.
      if (total > kMaxStateBytes) return "a state too long";
      if (fields.size() <= std::size_t(f)) fields.resize(std::size_t(f) + 1);
      if (!r.read_bytes(length, fields[std::size_t(f)])) return "truncated state";
    }
  }
  return {};
}

}  // namespace

// Tick 0 returns early because tick - 1 would wrap round; tick 1 gives 0.
std::uint32_t nominal_tick_ms(std::uint32_t tick, double rate) {
  return tick == 0 || rate <= 0 ? 0 : to_ms((tick - 1) / rate);
}

QuantizedPose quantize(Vec3 position, Quat rotation) {
  return {to_steps(position.x), to_steps(position.y), to_steps(position.z), pack_rotation(rotation)};
}

Vec3 position_of(const QuantizedPose& p) { return {float(p.x) * kStep, float(p.y) * kStep, float(p.z) * kStep}; }

Quat rotation_of(const QuantizedPose& p) { return unpack_rotation(p.rotation); }

std::vector<std::uint8_t> update_form(const BehaviourFields& fields, const std::vector<bool>& given) {
  std::uint32_t mask = 0;
  for (std::size_t f = 0; f < fields.size() && f < given.size() && f < 32; ++f)
    if (given[f]) mask |= 1u << f;
  WireWriter w;
  w.write_packed_u32(mask);
  for (std::size_t f = 0; f < fields.size() && f < 32; ++f)
    if (mask & (1u << f)) w.write_bytes(fields[f]);
  return {w.bytes().begin(), w.bytes().end()};
}

void write_snapshot(BitWriter& w, const SnapshotHeader& header, const SnapshotObjects& now,
                    const SnapshotObjects* baseline, const std::vector<PoseCorrection>& corrections) {
  w.write_unsigned(header.tick, 10);
  // Tick 120 over baseline 117 sends 3. Zero tells the reader that there is no baseline, so
  // `baseline` and `header.baseline` must be given together or not at all.
  w.write_unsigned(baseline && header.baseline ? header.tick - header.baseline : 0, 0);
  w.write_bits(header.generation, 8);
  w.write_unsigned(header.time_offset_ms, 3);

  // Only what changed goes: an object just as in the baseline is left out.
  std::vector<std::pair<std::uint32_t, const ObjectSnapshot*>> changed;
  for (const auto& [id, object] : now) {
    const ObjectSnapshot* before = nullptr;
    if (baseline) {
      const auto it = baseline->find(id);
      if (it != baseline->end()) before = &it->second;
    }
    if (!before || !(*before == object)) changed.emplace_back(id, &object);
  }
  w.write_unsigned(std::uint32_t(changed.size()), 3);
  std::uint32_t previous = 0;
  for (const auto& [id, object] : changed) {
    // The map yields ids in ascending order, so the gap is never negative: ids 5, 6 and 9 go as 5,
    // 0 and 2. Zero marks the first entry, so no object may have id 0.
    if (previous == 0) w.write_unsigned(id, 4);
    else w.write_unsigned(id - previous - 1, 0);
    previous = id;
    const ObjectSnapshot* before = nullptr;
    if (baseline) {
      const auto it = baseline->find(id);
      if (it != baseline->end()) before = &it->second;
    }
    // A new own time alone also sends the pose, since a time travels only with a pose.
    const bool pose = object->pose && (!before || before->pose != object->pose || before->own_time_ms != object->own_time_ms);
    bool state = !before || before->fields != object->fields;
    const bool own_time = pose && object->own_time_ms != 0;
    w.write_bits((pose ? kPose : 0) | (state ? kState : 0) | (own_time ? kOwnTime : 0), 4);
    if (own_time) w.write_signed(object->own_time_ms, 4);
    if (pose) {
      const bool whole = !before || !before->pose;
      w.write_bit(whole);
      if (whole) write_whole_pose(w, *object->pose);
      else write_pose_change(w, *object->pose, *before->pose);
    }
    if (state) write_state(w, *object, before);
  }
  w.write_unsigned(std::uint32_t(corrections.size()), 0);
  for (const PoseCorrection& c : corrections) {
    w.write_unsigned(c.net_id, 4);
    write_whole_pose(w, c.pose);
  }
}

bool read_snapshot_header(BitReader& r, SnapshotHeader& header) {
  std::uint32_t distance = 0, generation = 0;
  if (!r.read_unsigned(header.tick, 10) || !r.read_unsigned(distance, 0) || !r.read_bits(generation, 8) ||
      !r.read_unsigned(header.time_offset_ms, 3))
    return false;
  if (distance > header.tick) return r.fail(), false;
  header.baseline = distance ? header.tick - distance : 0;
  header.generation = std::uint8_t(generation);
  return true;
}

std::string read_snapshot_body(BitReader& r, const SnapshotObjects* baseline, ReadSnapshot& out) {
  out.objects = baseline ? *baseline : SnapshotObjects{};
  out.mentioned.clear();
  out.corrections.clear();
  std::uint32_t count = 0;
  if (!r.read_unsigned(count, 3)) return "truncated snapshot";
  if (count > kMaxSnapshotObjects) return "too many objects";
  std::uint32_t previous = 0;
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t id = 0, flags = 0;
    if (n == 0) {
      if (!r.read_unsigned(id, 4)) return "truncated snapshot";
    } else {
      std::uint32_t gap = 0;
      if (!r.read_unsigned(gap, 0)) return "truncated snapshot";
      // Keeps previous + gap + 1 within 32 bits, so ids strictly rise and no object appears twice.
      if (gap >= 0xFFFFFFFFu - previous) return "an id out of range";
      id = previous + gap + 1;
    }
    if (id == 0) return "object id 0";
    previous = id;
    if (!r.read_bits(flags, 4)) return "truncated snapshot";
    if (flags & kUnused) return "an unknown flag";
    ObjectSnapshot& object = out.objects[id];
    // Asks the baseline, because the lookup above has just inserted the id in `out.objects`.
    const bool known = baseline && baseline->count(id);
    if (!known) object = ObjectSnapshot{};
    object.own_time_ms = 0;
    if (flags & kOwnTime) {
      if (!(flags & kPose)) return "a time without a pose";
      if (!r.read_signed(object.own_time_ms, 4)) return "truncated snapshot";
    }
    if (flags & kPose) {
      bool whole = false;
      if (!r.read_bit(whole)) return "truncated pose";
      if (!whole && !object.pose) return "a change of a pose it never had";
      QuantizedPose pose;
      if (!(whole ? read_whole_pose(r, pose) : read_pose_change(r, *object.pose, pose))) return "truncated pose";
      object.pose = pose;
    } else if (known) {
      // No new pose came, which for an object with a pose means that its time did not change
      // either: a baseline time of -40 ms stays -40 instead of the 0 set above.
      object.own_time_ms = baseline->at(id).own_time_ms;
    }
    if (flags & kState) {
      if (const std::string why = read_state(r, object); !why.empty()) return why;
    } else if (!known) {
      object.fields.clear();
    }
    out.mentioned.push_back({id, (flags & kPose) != 0, (flags & kState) != 0});
  }
  std::uint32_t corrections = 0;
  if (!r.read_unsigned(corrections, 0)) return "truncated snapshot";
  if (corrections > kMaxSnapshotObjects) return "too many corrections";
  for (std::uint32_t n = 0; n < corrections; ++n) {
    PoseCorrection c;
    if (!r.read_unsigned(c.net_id, 4) || !read_whole_pose(r, c.pose)) return "truncated correction";
    out.corrections.push_back(c);
  }
  // Leftover input means the two sides disagree about the layout, so even a message that parsed
  // this far is refused.
  if (!r.at_end()) return "bytes left over";
  return {};
}

}  // namespace engine::net
