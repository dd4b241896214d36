/*
 * Resolves a host name to its first IPv4 address, either in the caller's thread or in the
 * background. A NameLookup finishes in its constructor when no resolver is needed or allowed;
 * otherwise a detached thread fills the shared State, which the owner polls. Both ways ask the
 * loopback switch before resolving.
 */
#include "engine/os/name_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <mutex>
#include <thread>

#include "engine/os/loopback_only.h"
#include "engine/os/sockaddr.h"

namespace engine::os {

// Shared by the lookup and its worker, so it outlives whichever ends first. Result and flag change
// under one lock: a reader that sees `done` also sees the final address.
struct NameLookup::State {
  mutable std::mutex mutex;
  bool done = false;
  std::optional<Ipv4Address> address;

  void finish(std::optional<Ipv4Address> result) {
    std::lock_guard lock(mutex);
    address = result;
    done = true;
  }
};

namespace {

std::optional<Ipv4Address> resolve_blocking(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once per type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  std::optional<Ipv4Address> first;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_family == AF_INET) {
      first = from_sockaddr(*reinterpret_cast<const sockaddr_in*>(a->ai_addr)).address;
      break;
    }
  }
  ::freeaddrinfo(found);
  return first;
}

}  // namespace

NameLookup::NameLookup(std::string name) : name_(std::move(name)), state_(std::make_shared<State>()) {
  if (auto numeric = Ipv4Address::parse(name_)) {
    state_->finish(name_lookup_allowed(name_) ? numeric : std::nullopt);
    return;
  }
  if (name_.empty() || !name_lookup_allowed(name_)) {
    state_->finish(std::nullopt);
    return;
  }
#ifdef __EMSCRIPTEN__
  // A page has no threads to wait in, and its look-up answers at once.
  state_->finish(resolve_blocking(name_));
#else
  // getaddrinfo cannot be cancelled; the worker keeps the state alive and finishes alone if
  // the look-up is abandoned.
  std::thread([state = state_, name = name_] { state->finish(resolve_blocking(name)); }).detach();
#endif
}

// Does not wait for the worker; it only gives up this object's share of the state.
NameLookup::~NameLookup() = default;

std::optional<Ipv4Address> resolve_now(const std::string& name) {
  if (auto numeric = Ipv4Address::parse(name)) return name_lookup_allowed(name) ? numeric : std::nullopt;
  if (name.empty() || !name_lookup_allowed(name)) return std::nullopt;
  return resolve_blocking(name);
}

bool NameLookup::is_done() const {
  std::lock_guard lock(state_->mutex);
  return state_->done;
}

std::optional<Ipv4Address> NameLookup::address() const {
  std::lock_guard lock(state_->mutex);
  // Empty both while pending and after a failure; is_done() tells the two apart.
  return state_->done ? state_->address : std::nullopt;
}

std::string NameLookup::address_text() const {
  const auto a = address();
  return a ? a->to_string() : "none";
}

}  // namespace engine::os
