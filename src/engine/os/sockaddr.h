// Conversions between our endpoints and the system's socket addresses; internal to the
// socket layer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>

#include "engine/os/ipv4.h"

namespace engine::os {

inline sockaddr_in to_sockaddr(const Endpoint& e) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(e.port);
  a.sin_addr.s_addr = htonl(e.address.value);
  return a;
}

inline Endpoint from_sockaddr(const sockaddr_in& a) {
  return {Ipv4Address{ntohl(a.sin_addr.s_addr)}, ntohs(a.sin_port)};
}

inline in_addr to_in_addr(Ipv4Address address) {
  in_addr a{};
  a.s_addr = htonl(address.value);
  return a;
}

}  // namespace engine::os
