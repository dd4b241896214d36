// The messages the connection manager exchanges, and their compact parts. Every message
// starts with its type byte; the rest is written with the wire writer and read back with its
// bounded reader (a snapshot with the bit writer, snapshot.h). Times are the server's
// timeline, in whole milliseconds since it started serving.
//
//   Command        5  packed call id, packed network id, the arguments        client -> server
//   ClientCall     2  packed call id, packed network id, the arguments        server -> clients
//   Spawn         10  packed network id, packed asset id (0: a scene object), packed owner,
//                     packed time, position, rotation, behaviour count, per behaviour its
//                     initial form (packed length and bytes)
//   Destroy       11  packed network id, packed time (when it ended)
//   SceneChange   13  scene name, packed generation, packed connection id
//   Ready         14  packed generation                                        client -> server
//   Snapshot      20  the tick's objects as differences (snapshot.h)          server -> clients
//   ClientTick    21  packed newest snapshot tick held, packed world messages taken, generation
//                     byte, packed count, per own object: packed network id, packed time (the
//                     owner's: when its report reaches the server), pose entry     client -> server
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  SceneChange = 13,
  Ready = 14,
  Snapshot = 20,
  ClientTick = 21,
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

// A client's word each tick: what it holds of the server's, and where its own objects are.
struct OwnerSample {
  std::uint32_t net_id = 0;
  std::uint32_t time_ms = 0;  // the owner's time for it: when the report reaches the server
  Pose pose;
};
struct ClientTick {
  std::uint32_t snapshot = 0;     // the newest snapshot tick it holds (0: none)
  std::uint32_t world_taken = 0;  // World-channel messages it has taken
  std::uint8_t generation = 0;
  std::vector<OwnerSample> samples;
};
inline constexpr std::size_t kMaxOwnerSamples = 16;
void write_client_tick(WireWriter& w, const ClientTick& t);  // with the type byte
bool read_client_tick(WireReader& r, ClientTick& t);         // what follows the type byte

// Seconds on the server's timeline and their whole milliseconds on the wire.
inline std::uint32_t to_ms(double seconds) {
  return seconds <= 0 ? 0 : seconds >= 4e6 ? 4000000000u : static_cast<std::uint32_t>(seconds * 1000.0 + 0.5);
}
inline double from_ms(std::uint32_t ms) { return ms / 1000.0; }

// The rotation's 32-bit form, alone (also for tests of its precision).
std::uint32_t pack_rotation(Quat q);
Quat unpack_rotation(std::uint32_t packed);

}  // namespace engine::net
