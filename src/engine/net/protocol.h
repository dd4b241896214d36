// The messages the connection manager exchanges, and their compact parts. Every message
// starts with its type byte; the rest is written with the core's wire writer and read back
// with its bounded reader.
//
//   Command        5  packed call id, packed network id, the arguments        client -> server
//   ClientCall     2  packed call id, packed network id, the arguments        server -> clients
//   Spawn         10  packed network id, packed asset id (0: a scene object), flags (1: yours),
//                     position, rotation, behaviour count, per behaviour its initial form
//                     (packed length and bytes)
//   Destroy       11  packed network id
//   State         12  packed object count; per object: packed network id, behaviour count,
//                     per behaviour: index, packed length, update form
//   SceneChange   13  scene name, packed generation
//   Ready         14  packed generation                                        client -> server
//   Poses         15  packed tick, packed count, pose entries (unreliable)     server -> clients
//   OwnerPose     16  packed tick, one pose entry (unreliable)                 owner -> server
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/wire_reader.h"
#include "engine/net/wire_writer.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine::net {

// Travels in the transport's connect code; a server refuses other versions.
inline constexpr std::uint32_t kProtocolVersion = 1;

enum class MessageType : std::uint8_t {
  ClientCall = 2,
  Command = 5,
  Spawn = 10,
  Destroy = 11,
  State = 12,
  SceneChange = 13,
  Ready = 14,
  Poses = 15,
  OwnerPose = 16,
};

// What a decoder accepts from another machine.
inline constexpr std::size_t kMaxStringBytes = 1024;
inline constexpr std::size_t kMaxBehavioursPerObject = 32;

struct Pose {
  Vec3 position;
  Quat rotation;
};

// The server's word to load a scene (after the type byte): its name, the generation a ready
// report must repeat, and the connection id the server gives the receiver.
struct SceneChange {
  std::string scene;
  std::uint32_t generation = 0;
  std::int32_t connection = 0;
};
void write_scene_change(WireWriter& w, const SceneChange& c);  // with the type byte
// Reads what follows the type byte; false when malformed or the name is over the bound.
bool read_scene_change(WireReader& r, SceneChange& c);
void write_ready(WireWriter& w, std::uint32_t generation);  // with the type byte

// One object's pose in a pose message: the network id with two flag bits, the position as
// 16-bit steps of 2 cm within 650 m of the origin (or three floats beyond), and the rotation
// in 32 bits (the three smallest parts of the unit quaternion, 10 bits each). `correction`
// tells an owner to take the pose instead of its own.
struct PoseEntry {
  std::uint32_t net_id = 0;
  Pose pose;
  bool correction = false;
};
void write_pose_entry(WireWriter& w, const PoseEntry& e);
bool read_pose_entry(WireReader& r, PoseEntry& e);

// The rotation's 32-bit form, alone (also for tests of its precision).
std::uint32_t pack_rotation(Quat q);
Quat unpack_rotation(std::uint32_t packed);

}  // namespace engine::net
