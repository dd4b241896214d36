// One non-blocking IPv4 UDP socket for code that runs its own loop (the list service's
// challenges, the relay client): bind, send to an endpoint, receive what has arrived, and the
// descriptor to wait on. Sends go through the loopback-only switch.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/os/ipv4.h"
#include "engine/os/socket_fd.h"

namespace engine::os {

struct ReceivedDatagram {
  Endpoint sender;
  std::vector<std::uint8_t> data;
};

class UdpSocket {
 public:
  UdpSocket() = default;
  // Binds to `local` (port 0: a free one); false with `error()` when it cannot.
  bool open(const Endpoint& local);
  void close() { fd_.reset(); }
  bool is_open() const { return static_cast<bool>(fd_); }

  // One datagram; false when the switch refuses the destination or the system does (a full
  // buffer included: UDP may drop, and the caller's protocol retries).
  bool send_to(const Endpoint& destination, std::span<const std::uint8_t> payload);
  // The next datagram that has arrived, without waiting.
  std::optional<ReceivedDatagram> receive();
  // Waits up to `timeout_ms` for a datagram to arrive (0: just asks); true when one has.
  bool wait_readable(int timeout_ms) const;

  Endpoint local() const { return local_; }
  int fd() const { return fd_.get(); }
  const std::string& error() const { return error_; }

 private:
  SocketFd fd_;
  Endpoint local_;
  std::string error_;
  std::vector<std::uint8_t> buffer_;  // one datagram's room, kept between receives
};

}  // namespace engine::os
