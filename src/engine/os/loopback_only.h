// The loopback-only switch: with IRONCOG_LOOPBACK_ONLY=1 in the environment (tests,
// benchmarks, CI, any host started by hand on a shared machine) nothing the game sends may
// leave the machine. The socket layer and the game transport ask here before every send,
// connect and name look-up; a refusal is logged and reported to the caller as a failure.
#pragma once

#include <string_view>

#include "engine/os/ipv4.h"

namespace engine::os {

// True when IRONCOG_LOOPBACK_ONLY is set to anything but "" or "0" (read at every call, so a
// test can switch it).
bool loopback_only();

// May the game send to `destination`? Under the switch only 127.0.0.0/8 is allowed, and a
// multicast group when the sender keeps it on the loopback interface (`multicast_on_loopback`).
// A refusal logs "Loopback only: refused to send to A.B.C.D:PORT" (with `what` naming the
// sender, e.g. "UDP").
bool destination_allowed(const Endpoint& destination, std::string_view what, bool multicast_on_loopback = false);

// May the name be looked up? Under the switch only "localhost" and dotted loopback addresses;
// a refusal logs "Loopback only: name look-up of NAME refused as unresolvable".
bool name_lookup_allowed(std::string_view name);

}  // namespace engine::os
