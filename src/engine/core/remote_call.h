// What the networking layer needs to know of a remote call, recorded by the class
// builder next to the operation itself: its kind (a server command, issued by the
// owner's peer and run on the server, or a client call, issued by the server and run on
// every client), a 32-bit identifier that travels in each message, and the channel.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine {

enum class RemoteKind { None, Command, ClientCall };

// The stream a call travels in (RemoteCallOptions::channel), by what its calls need. Calls of
// one stream keep their order; a call held up in one stream (a resend) holds up no other.
namespace call_channel {
inline constexpr int kCalls = 0;    // reliable and in order: the default
inline constexpr int kConsole = 1;  // reliable and in order, apart from the other calls: console lines
inline constexpr int kLatest = 2;   // only the newest counts (a status): may be lost, never arrives late
}  // namespace call_channel

struct RemoteCallOptions {
  // The identifier on the wire; derived from the class and call names when not given.
  std::optional<std::int32_t> id;
  int channel = call_channel::kCalls;
  // Commands only: the server runs it only when it comes from the peer that owns the
  // object. Clear it only for calls any peer may make on a shared object.
  bool requires_owner = true;
};

// The identifier derived from a name (FNV-1a over "Class.Call"), the same on every peer.
constexpr std::int32_t remote_call_id(std::string_view class_name, std::string_view call) {
  std::uint32_t h = 2166136261u;
  auto mix = [&h](char c) {
    h ^= std::uint8_t(c);
    h *= 16777619u;
  };
  for (char c : class_name) mix(c);
  mix('.');
  for (char c : call) mix(c);
  return static_cast<std::int32_t>(h);
}

}  // namespace engine
