// An ICMP echo ("ping") to measure a server's latency. The request runs on a worker thread;
// the main thread reads `is_done()` and `time_ms()` each frame. Where the system allows
// neither an unprivileged ping socket nor a raw one, or no reply comes in time, the echo is
// done with time -1.
#pragma once

#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "engine/os/ipv4.h"
#include "engine/os/socket_fd.h"

namespace engine::os {

class EchoRequest {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

  // Sends one echo to `address` (dotted form; anything else, "none" included, fails at once).
  explicit EchoRequest(std::string_view address, std::chrono::milliseconds timeout = kDefaultTimeout);
  ~EchoRequest();
  EchoRequest(const EchoRequest&) = delete;
  EchoRequest& operator=(const EchoRequest&) = delete;

  // Whether this process may send echoes at all (a ping socket or a raw socket opens).
  static bool system_allows_echo();

  bool is_done() const { return done_.load(std::memory_order_acquire); }
  // The round trip in whole milliseconds once done and answered; -1 otherwise.
  int time_ms() const { return is_done() ? time_ms_.load() : -1; }

 private:
  void run(Ipv4Address address, std::chrono::milliseconds timeout);
  void finish(int time_ms);

  std::atomic<bool> done_{false};
  std::atomic<int> time_ms_{-1};
  SocketFd wake_;  // tells the worker to give up when the request is dropped early
  std::thread worker_;
};

}  // namespace engine::os
