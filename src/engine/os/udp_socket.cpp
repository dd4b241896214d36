/*
 * Wraps one non-blocking UDP socket that its owner drives from its own loop, with no thread behind
 * it. open() must succeed first; until then, and after close(), sending, receiving and waiting
 * simply report false or nothing. A typical round is wait_readable(), then receive() until it
 * returns nothing.
 */
#include "engine/os/udp_socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "engine/os/loopback_only.h"
#include "engine/os/sockaddr.h"

namespace engine::os {

namespace {
// An IPv4 packet holds at most 65535 bytes; less 20 for the IP header and 8 for the UDP header,
// that leaves 65507.
constexpr std::size_t kLargestDatagram = 65507;
}

bool UdpSocket::open(const Endpoint& local) {
  close();
  error_.clear();
  fd_ = SocketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd_) {
    error_ = std::string("UDP socket: ") + std::strerror(errno);
    return false;
  }
  const sockaddr_in address = to_sockaddr(local);
  if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error_ = "cannot bind UDP to " + local.to_string() + ": " + std::strerror(errno);
    fd_.reset();
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  // Read back from the system, so local() shows the real port when port 0 was asked for.
  local_ = from_sockaddr(bound);
  return true;
}

bool UdpSocket::send_to(const Endpoint& destination, std::span<const std::uint8_t> payload) {
  if (!fd_ || !destination_allowed(destination, "UDP")) return false;
  const sockaddr_in to = to_sockaddr(destination);
  return ::sendto(fd_.get(), payload.data(), payload.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(payload.size());
}

std::optional<ReceivedDatagram> UdpSocket::receive() {
  if (!fd_) return std::nullopt;
  // Allocates on the first receive and changes nothing later, since the size stays the same.
  buffer_.resize(kLargestDatagram);
  sockaddr_in from{};
  socklen_t length = sizeof from;
  const ssize_t n =
      ::recvfrom(fd_.get(), buffer_.data(), buffer_.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
  if (n < 0) return std::nullopt;  // nothing waits (or an ICMP error for an earlier send)
  // Copies just the n bytes received; an empty datagram gives empty data, not nullopt.
  return ReceivedDatagram{from_sockaddr(from), {buffer_.begin(), buffer_.begin() + n}};
}

bool UdpSocket::wait_readable(int timeout_ms) const {
  if (!fd_) return false;
  pollfd p{fd_.get(), POLLIN, 0};
  // A timeout, an interrupted wait and an error all count as false.
  return ::poll(&p, 1, timeout_ms) > 0 && (p.revents & POLLIN);
}

}  // namespace engine::os
