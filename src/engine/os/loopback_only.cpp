/*
 * Decides whether a destination or name may be used while the loopback switch is on; with it off,
 * everything passes. Callers must heed the returned bool, as nothing is blocked here.
 */
#include "engine/os/loopback_only.h"

#include <cstdlib>
#include <string>

#include "engine/log/log.h"

namespace engine::os {

bool loopback_only() {
  const char* value = std::getenv("IRONCOG_LOOPBACK_ONLY");
  // Only the exact text "0" counts as off; "false" or "00" turns the switch on.
  return value && *value && std::string_view(value) != "0";
}

bool destination_allowed(const Endpoint& destination, std::string_view what, bool multicast_on_loopback) {
  if (!loopback_only() || destination.address.is_loopback()) return true;
  if (multicast_on_loopback && destination.address.is_multicast()) return true;
  log_error("Loopback only: refused to send " + std::string(what) + " to " + destination.to_string());
  return false;
}

bool name_lookup_allowed(std::string_view name) {
  if (!loopback_only() || name == "localhost") return true;
  if (auto numeric = Ipv4Address::parse(name); numeric && numeric->is_loopback()) return true;
  log_error("Loopback only: name look-up of " + std::string(name) + " refused as unresolvable");
  return false;
}

}  // namespace engine::os
