/*
 * Sends and receives UDP datagrams over IPv4. The sender owns one socket that is set up once in
 * its constructor, and each send first asks the loopback-only switch. The listener's start()
 * opens, binds and joins before it creates the worker. The worker sleeps in poll() on the socket
 * and on an eventfd, and puts each datagram into the mailbox. stop() writes to the eventfd, joins
 * the worker and then closes both descriptors, in that order.
 */
#include "engine/os/udp.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "engine/log/log.h"
#include "engine/os/loopback_only.h"
#include "engine/os/sockaddr.h"

namespace engine::os {
namespace {

constexpr std::size_t kMaxDatagram = 65507;  // the largest UDP payload over IPv4

// Reads errno, so it must run before any other call that could overwrite it.
std::string system_error(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

UdpSender::UdpSender() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
  if (!fd_) {
    log_error(system_error("UDP socket"));
    return;
  }
  const int on = 1;
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (loopback_only()) {
    // Groups are reached through the loopback interface only and never leave the machine.
    const in_addr loop = to_in_addr(Ipv4Address::loopback());
    // A time-to-live of 0 keeps multicast on this host, even apart from the choice of interface.
    const unsigned char ttl = 0;
    ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_IF, &loop, sizeof loop);
    ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    // Unbound, the first send would bind it to every address (0.0.0.0).
    const sockaddr_in local = to_sockaddr({Ipv4Address::loopback(), 0});
    // Port 0 lets the system pick a free port.
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
      log_error(system_error("UDP bind to 127.0.0.1"));
  } else {
    const unsigned char ttl = 1;
    ::setsockopt(fd_.get(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
  }
}

// Empty both when the socket never opened and when the system cannot report its address.
std::optional<Endpoint> UdpSender::local_endpoint() const {
  if (!fd_) return std::nullopt;
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) return std::nullopt;
  return from_sockaddr(bound);
}

bool UdpSender::send_to(const Endpoint& destination, std::string_view payload) {
  if (!fd_) return false;
  // Multicast may pass under the switch here because the constructor has already tied it to the
  // loopback interface.
  if (!destination_allowed(destination, "UDP", /*multicast_on_loopback=*/true)) return false;
  const sockaddr_in to = to_sockaddr(destination);
  const ssize_t sent = ::sendto(fd_.get(), payload.data(), payload.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A datagram goes out whole or not at all, so a negative result is the one failure to look for.
  if (sent < 0) {
    log_error(system_error(("UDP send to " + destination.to_string()).c_str()));
    return false;
  }
  return true;
}

UdpListener::~UdpListener() { stop(); }

// Ends an earlier run first, so it can be called again with another port or group. Failures after
// that leave both descriptors closed and no worker, so is_listening() is false.
bool UdpListener::start(std::uint16_t port, std::optional<Ipv4Address> group) {
  stop();
  error_.clear();
  fd_ = SocketFd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  wake_ = SocketFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!fd_ || !wake_) {
    error_ = system_error("UDP socket");
    fd_.reset();
    wake_.reset();
    return false;
  }
  // Both options must be set before bind() to have an effect on sharing the port.
  const int on = 1;
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  ::setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
  const sockaddr_in local = to_sockaddr({Ipv4Address::any(), port});
  if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error_ = system_error(("bind to port " + std::to_string(port)).c_str());
    fd_.reset();
    wake_.reset();
    return false;
  }
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  // With port 0 the system chose the number, so it is read back rather than copied from the
  // argument.
  port_ = ntohs(bound.sin_port);
  if (group && !join_group(*group)) {
    fd_.reset();
    wake_.reset();
    return false;
  }
  // Started last: the worker uses fd_ and wake_ without a lock, so they must be final by now.
  worker_ = std::thread([this] { receive_loop(); });
  return true;
}

// Joins on the loopback interface (so a host on the same machine is heard) and, unless the
// loopback-only switch is on, on the default interface too. One success is enough.
bool UdpListener::join_group(Ipv4Address group) {
  if (!group.is_multicast()) {
    error_ = group.to_string() + " is not a multicast group";
    return false;
  }
  bool joined = false;
  auto join_on = [&](Ipv4Address interface_address) {
    ip_mreq request{};
    request.imr_multiaddr = to_in_addr(group);
    request.imr_interface = to_in_addr(interface_address);
    // The first failure's reason is kept, and a success on either interface clears it below.
    if (::setsockopt(fd_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0) {
      joined = true;
    } else if (error_.empty()) {
      error_ = system_error(("join group " + group.to_string()).c_str());
    }
  };
  join_on(Ipv4Address::loopback());
  if (!loopback_only()) join_on(Ipv4Address::any());
  if (joined) error_.clear();
  return joined;
}

// Harmless when nothing runs. The mailbox, the counter and port_ are left alone, so a datagram
// that came in earlier can still be taken.
void UdpListener::stop() {
  if (worker_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    // The worker polls these descriptor numbers, so it must have ended before they are closed and
    // perhaps reused.
    worker_.join();
  }
  fd_.reset();
  wake_.reset();
}

void UdpListener::receive_loop() {
  std::string buffer(kMaxDatagram, '\0');
  pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the socket, so a stop request wins even while datagrams keep arriving.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    // Without MSG_DONTWAIT a false readiness would block here, where the eventfd cannot wake the
    // worker.
    const ssize_t n = ::recvfrom(fd_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n < 0) continue;  // spurious wake-up or an ICMP error queued on the socket
    received_.fetch_add(1);
    mailbox_.put({buffer.substr(0, static_cast<std::size_t>(n)), from_sockaddr(from)});
  }
}

}  // namespace engine::os
