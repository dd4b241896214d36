/*
 * Walks the system's interface list and collects the distinct IPv4 broadcast addresses of
 * interfaces that are up and not loopback.
 */
#include "engine/os/local_networks.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

#include "engine/os/sockaddr.h"

namespace engine::os {

std::vector<Ipv4Address> local_broadcast_addresses() {
  std::vector<Ipv4Address> out;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return out;
  for (const ifaddrs* i = list; i; i = i->ifa_next) {
    // An interface is listed once per address and may have none, so the pointer is tested before
    // the family is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    if (!i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET) continue;
    const Ipv4Address broadcast = from_sockaddr(*reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)).address;
    // Two interfaces on one network share a broadcast address; repeating it would send the same
    // datagram there twice.
    if (std::find(out.begin(), out.end(), broadcast) == out.end()) out.push_back(broadcast);
  }
  ::freeifaddrs(list);
  return out;
}

}  // namespace engine::os
