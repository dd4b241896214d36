// Runs a blocking request (an HTTP client's call) on a thread of its own while this thread
// serves the endpoint that answers it, as a server's loop would between frames.
#pragma once

#include <chrono>
#include <future>
#include <utility>

namespace testing_support {

template <class Serve, class Request>
auto while_serving(Serve&& serve, Request&& request) {
  auto result = std::async(std::launch::async, std::forward<Request>(request));
  while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) serve();
  return result.get();
}

}  // namespace testing_support
