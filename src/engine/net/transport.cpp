/*
 * Blocks a caller on a transport's descriptor through the system poll(), reading nothing itself.
 */
#include "engine/net/transport.h"

#include <poll.h>

namespace engine::net {

bool wait_for_input(const Transport& transport, int timeout_ms) {
  const int fd = transport.wait_fd();
  if (fd < 0) return true;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

}  // namespace engine::net
