// The machine's IPv4 networks as the LAN advertisement needs them: the broadcast address of
// every network interface that is up and has one (loopback has none).
#pragma once

#include <vector>

#include "engine/os/ipv4.h"

namespace engine::os {

// In interface order, without repeats; empty when the system cannot list its interfaces.
std::vector<Ipv4Address> local_broadcast_addresses();

}  // namespace engine::os
