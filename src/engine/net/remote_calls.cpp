/*
 * Finds, writes and reads remote calls, leaving the encoding of arguments to the replication
 * functions. A receiver reads the header first, uses its ids to find the object and the call, and
 * only then can read the body, because the call's parameter types decide how the bytes are
 * decoded.
 */
#include "engine/net/remote_calls.h"

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/net/network_identity.h"
#include "engine/net/protocol.h"
#include "engine/net/replication.h"

namespace engine::net {
namespace {

// True when every string among the values is within what a peer may send.
bool strings_within_bounds(std::span<const Value> values) {
  for (const Value& v : values) {
    if (const auto* s = std::get_if<std::string>(&v.storage()); s && s->size() > kMaxStringBytes) return false;
    // Lists may nest, so their strings are checked at each depth.
    if (const auto* list = std::get_if<ValueList>(&v.storage()); list && !strings_within_bounds(*list)) return false;
  }
  return true;
}

}  // namespace

Channel channel_of(const OperationInfo& call) {
  switch (call.channel) {
    case call_channel::kConsole: return Channel::Console;
    case call_channel::kLatest: return Channel::Snapshots;
    default: return Channel::Calls;
  }
}

Component* behaviour_with_call(NetworkIdentity& identity, std::int32_t id, const OperationInfo*& call) {
  for (Component* c : identity.networked_behaviours()) {
    if ((call = c->class_info().remote_call(id))) return c;
  }
  // With no behaviours the loop never runs, and `call` would keep whatever the caller had in it.
  call = nullptr;
  return nullptr;
}

bool write_call_message(WireWriter& w, MessageType type, const OperationInfo& call, std::uint32_t net_id,
                        std::span<const Value> args) {
  // Whatever the writer held is lost, and after a false return it holds part of a message that
  // must not be sent.
  w.clear();
  w.write_u8(static_cast<std::uint8_t>(type));
  w.write_packed_i32(call.remote_id);
  w.write_packed_u32(net_id);
  return write_call_arguments(w, call, args);
}

bool read_call_header(WireReader& r, CallHeader& header) {
  std::uint32_t id = 0;
  if (!r.read_packed_u32(id) || !r.read_packed_u32(header.net_id)) return false;
  header.call_id = static_cast<std::int32_t>(id);
  return true;
}

std::string read_call_body(WireReader& r, const OperationInfo& call, const NetworkObjects& objects,
                           std::vector<Value>& args) {
  // `args` may already be filled when a refusal is returned, so use it only when the reason is
  // empty.
  if (!read_call_arguments(r, call, &objects, args) || !r.at_end()) return "malformed arguments of " + call.name;
  if (!strings_within_bounds(args))
    return "a string over " + std::to_string(kMaxStringBytes) + " bytes in " + call.name;
  return {};
}

}  // namespace engine::net
