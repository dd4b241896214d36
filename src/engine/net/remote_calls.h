// Remote calls on the wire: finding the behaviour of an object that has a call, writing a
// call's message (its identifier, the object's network id, the arguments) and reading one
// back, bounded. The connection manager's two sides use these to issue and to run calls.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/value.h"
#include "engine/net/transport.h"

namespace engine {
class Component;
struct OperationInfo;
}  // namespace engine

namespace engine::net {

class NetworkIdentity;
class NetworkObjects;
class WireReader;
class WireWriter;
enum class MessageType : std::uint8_t;

// The transport's channel for a call's stream (call_channel::kCalls, kConsole, kLatest).
Channel channel_of(const OperationInfo& call);

// The behaviour of the object whose class has the remote call `id` (and the call), or
// nothing.
Component* behaviour_with_call(NetworkIdentity& identity, std::int32_t id, const OperationInfo*& call);

// A call's message: `type` (Command or ClientCall), the call's identifier, the object's
// network id, then the arguments. False when the arguments do not fit the call.
bool write_call_message(WireWriter& w, MessageType type, const OperationInfo& call, std::uint32_t net_id,
                        std::span<const Value> args);

// What a received call message (after its type byte) names.
struct CallHeader {
  std::int32_t call_id = 0;
  std::uint32_t net_id = 0;
};
bool read_call_header(WireReader& r, CallHeader& header);

// Reads the arguments that follow a call's header. Empty when they are whole; otherwise
// why not (malformed, bytes left over, a string longer than a peer may send).
std::string read_call_body(WireReader& r, const OperationInfo& call, const NetworkObjects& objects,
                           std::vector<Value>& args);

}  // namespace engine::net
