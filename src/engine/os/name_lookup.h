// A host name looked up in the background: the main thread starts the look-up and asks each
// frame whether it is done, so a slow or broken name server never freezes a screen. The first
// IPv4 address is the result; a failure leaves none ("none" as text).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/os/ipv4.h"

namespace engine::os {

// The same look-up on the calling thread, for code that already runs on a worker of its own
// (an HTTP request in the background); it obeys the loopback-only switch alike.
std::optional<Ipv4Address> resolve_now(const std::string& name);

class NameLookup {
 public:
  // Starts looking `name` up. A dotted address is answered at once; under the loopback-only
  // switch every name but "localhost" fails at once as unresolvable (logged).
  explicit NameLookup(std::string name);
  ~NameLookup();
  NameLookup(const NameLookup&) = delete;
  NameLookup& operator=(const NameLookup&) = delete;

  const std::string& name() const { return name_; }
  bool is_done() const;
  // The address once done; nothing while it runs or when the name could not be resolved.
  std::optional<Ipv4Address> address() const;
  // The address in dotted form, or "none" while it runs or after a failure.
  std::string address_text() const;

 private:
  struct State;
  std::string name_;
  std::shared_ptr<State> state_;  // shared with the worker, which may outlive this object
};

}  // namespace engine::os
