// Snapshots: what the server sends each client every tick, as differences from the last
// snapshot that client acknowledged. A snapshot holds, for each object the client has, its
// pose (stamped with the time it describes: the tick's, or for an object its owner moves,
// the owner's own) and its replicated state (each networked behaviour's fields, as their
// wire values). An object the snapshot leaves out is as it was in the baseline.
//
// The message (after its type byte, as bits, see bit_stream.h):
//   tick (unsigned), baseline distance (unsigned; 0: none), generation (8 bits), the tick's
//   time past its nominal one in ms (unsigned), entry count (unsigned), then per entry:
//   network id (the first absolute, then the gap to the one before), four flags (pose, state,
//   own time, unused), [own time: ms from the tick's time, signed], [pose: a bit, then whole
//   (no pose in the baseline) or each coordinate's difference in 2 cm steps and the
//   rotation's three parts' differences], [state: behaviour count (5 bits), per behaviour
//   a bit and, when set, the mask of the fields that differ and each one's byte length and
//   bytes]. Corrections follow the entries: a count, then per correction the id and the whole
//   pose.
// Positions travel in 2 cm steps, rotations as 32 bits (the three smallest parts of the unit
// quaternion, 10 bits each), so a pose is exact to the receiver's copy of it: differences
// never drift.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine::net {

class BitReader;
class BitWriter;

// A pose as it travels: 2 cm steps and a packed rotation.
struct QuantizedPose {
  std::int32_t x = 0, y = 0, z = 0;
  std::uint32_t rotation = 0;
  bool operator==(const QuantizedPose&) const = default;
};
QuantizedPose quantize(Vec3 position, Quat rotation);
Vec3 position_of(const QuantizedPose& p);
Quat rotation_of(const QuantizedPose& p);

// One object in a snapshot.
struct ObjectSnapshot {
  std::optional<QuantizedPose> pose;
  // The pose's time relative to the snapshot's (an owner's report), in ms; 0 for the tick's.
  std::int32_t own_time_ms = 0;
  // Each networked behaviour's replicated fields, each as its wire value's bytes.
  std::vector<std::vector<std::vector<std::uint8_t>>> fields;
  bool operator==(const ObjectSnapshot&) const = default;
};

using SnapshotObjects = std::map<std::uint32_t, ObjectSnapshot>;

struct SnapshotHeader {
  std::uint32_t tick = 0;
  std::uint32_t baseline = 0;  // the tick it differs from; 0: none
  std::uint8_t generation = 0;
  std::uint32_t time_offset_ms = 0;  // the tick's time past its nominal one
};

// Ticks count from 1; tick k is due (k − 1) / rate seconds into the server's timeline. Its
// time on the wire is the whole milliseconds of that plus the header's offset, the same on
// both sides, so that a time relative to it (an owner's stamp) comes out exact.
std::uint32_t nominal_tick_ms(std::uint32_t tick, double rate);

// A correction for the receiver's own object: the pose the server has for it.
struct PoseCorrection {
  std::uint32_t net_id = 0;
  QuantizedPose pose;
};

// What may come in: bounds on a snapshot's entries and behaviours.
inline constexpr std::size_t kMaxSnapshotObjects = 4096;
inline constexpr std::size_t kMaxSnapshotBehaviours = 31;
inline constexpr std::size_t kMaxStateBytes = 4096;

// Writes `now` as differences from `baseline` (nothing: every object whole). Objects of the
// baseline that `now` lacks are not mentioned (the reliable channel tells of destroys).
void write_snapshot(BitWriter& w, const SnapshotHeader& header, const SnapshotObjects& now,
                    const SnapshotObjects* baseline, const std::vector<PoseCorrection>& corrections);

// Reads a snapshot written over `baseline` (the receiver's copy of the baseline the header
// names; nothing when the header names none). The result holds every object of the
// baseline, changed as the snapshot says. Empty on success; otherwise what was wrong (the
// result is then unusable).
struct ReadSnapshot {
  SnapshotObjects objects;
  // The objects the message itself mentions (the others carried over from the baseline), and
  // what of each it changed.
  struct Mention {
    std::uint32_t net_id = 0;
    bool pose = false, state = false;
  };
  std::vector<Mention> mentioned;
  std::vector<PoseCorrection> corrections;
};
bool read_snapshot_header(BitReader& r, SnapshotHeader& header);
std::string read_snapshot_body(BitReader& r, const SnapshotObjects* baseline, ReadSnapshot& out);

// A behaviour's replicated state in its update form (the mask of the fields given, then their
// values in order), from fields as a snapshot holds them: `fields[i]` is field i's wire value,
// and only those with `given[i]` are written.
using BehaviourFields = std::vector<std::vector<std::uint8_t>>;
std::vector<std::uint8_t> update_form(const BehaviourFields& fields, const std::vector<bool>& given);

}  // namespace engine::net
