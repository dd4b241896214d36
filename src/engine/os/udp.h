// UDP datagrams over IPv4: a sender for the LAN advertisement and a listener for the server
// browser. The listener receives on a worker thread and hands each datagram to the main
// thread through a one-entry mailbox (`DatagramMailbox`), which the main thread empties once
// a frame with `take()`.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "engine/os/datagram_mailbox.h"
#include "engine/os/ipv4.h"
#include "engine/os/socket_fd.h"

namespace engine::os {

class UdpSender {
 public:
  // Opens an IPv4 datagram socket allowed to send to broadcast addresses. Multicast leaves on
  // the default interface with a time-to-live of 1 (the local network), or stays on the
  // loopback interface under the loopback-only switch, where the socket is bound to 127.0.0.1
  // too, so that nothing from outside can reach it.
  UdpSender();
  bool is_open() const { return static_cast<bool>(fd_); }
  // The address it sends from (0.0.0.0 with port 0 until its first send, unless bound).
  std::optional<Endpoint> local_endpoint() const;
  // Sends one datagram; false (after a log line) when the switch refuses the destination or
  // the system does.
  bool send_to(const Endpoint& destination, std::string_view payload);

 private:
  SocketFd fd_;
};

class UdpListener {
 public:
  UdpListener() = default;
  ~UdpListener();
  UdpListener(const UdpListener&) = delete;
  UdpListener& operator=(const UdpListener&) = delete;

  // Binds to `port` on every local IPv4 address (0 picks a free port; several listeners may
  // share a port), joins `group` when it is given, and starts the worker. False when the
  // port cannot be bound or the group not joined; the reason is in `error()`.
  bool start(std::uint16_t port, std::optional<Ipv4Address> group = std::nullopt);
  // Ends the worker and closes the socket; also done by the destructor.
  void stop();

  bool is_listening() const { return worker_.joinable(); }
  std::uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

  // Main thread, once a frame: the datagram that waits, if any.
  std::optional<Datagram> take() { return mailbox_.take(); }
  // How many datagrams the worker received (for tests and the network read-out).
  std::uint64_t received_count() const { return received_.load(); }

 private:
  void receive_loop();
  bool join_group(Ipv4Address group);

  SocketFd fd_;
  SocketFd wake_;  // an eventfd that tells the worker to end
  std::thread worker_;
  DatagramMailbox mailbox_;
  std::atomic<std::uint64_t> received_{0};
  std::uint16_t port_ = 0;
  std::string error_;
};

}  // namespace engine::os
