// The one-entry mailbox that hands a received datagram from the network worker thread to
// the main thread. Text, sender and the "waiting" flag are written and read under one lock,
// so a reader never pairs one datagram's text with another's sender; a datagram that arrives
// before the previous one was taken replaces it (at most one is handled per frame).
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/os/ipv4.h"

namespace engine::os {

struct Datagram {
  std::string data;  // the payload's bytes as they arrived
  Endpoint sender;
};

class DatagramMailbox {
 public:
  // Worker side: leaves `datagram` as the waiting one, replacing any not yet taken.
  void put(Datagram datagram) {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(datagram);
  }
  // Main-thread side: the waiting datagram, if any, which leaves the box empty.
  std::optional<Datagram> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(waiting_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<Datagram> waiting_;
};

}  // namespace engine::os
