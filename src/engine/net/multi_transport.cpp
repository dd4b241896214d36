/*
 * Presents several transports as one by packing the backend's index into the low bits of each peer
 * id. Calls about a peer unpack the id, pick the backend and pass on its own id; polled events
 * have their id packed on the way out. Listening starts all backends or none, and then gathers
 * their descriptors into one epoll set that a caller can wait on.
 */
#include "engine/net/multi_transport.h"

#include <sys/epoll.h>

#include <stdexcept>


namespace engine::net {

MultiTransport::MultiTransport(std::unique_ptr<Transport> first) { backends_.push_back({std::move(first), 0}); }

void MultiTransport::add(std::unique_ptr<Transport> backend, std::uint16_t port) {
  // The index has two bits, so a fifth backend could not be told apart from the first.
  if (backends_.size() >= (1u << kIndexBits)) throw std::length_error("MultiTransport: too many backends");
  backends_.push_back({std::move(backend), port});
}

const MultiTransport::Backend* MultiTransport::backend_of(PeerId peer) const {
  // Backend 1's peer 5 is packed as 5 * 4 + 1 = 21; here 21 & 3 gives back 1, and inner() gives 21
  // >> 2 = 5. An index with no backend yields null, which callers treat as an unknown peer.
  const std::size_t index = peer & ((1u << kIndexBits) - 1);
  return index < backends_.size() ? &backends_[index] : nullptr;
}

bool MultiTransport::listen(std::uint16_t port, std::size_t max_peers) {
  close();
  backends_[0].port = port;
  for (Backend& b : backends_) {
    // One failure closes the backends already listening, so the server never runs on part of its
    // ports.
    if (!b.transport->listen(b.port, max_peers)) {
      close();
      return false;
    }
  }
  make_wait_set();
  return true;
}

void MultiTransport::make_wait_set() {
  wait_.reset();
  os::SocketFd set(epoll_create1(EPOLL_CLOEXEC));
  for (const Backend& b : backends_) {
    const int fd = b.transport->wait_fd();
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    // Returning early leaves wait_ empty, since a set lacking one backend would let a waiter sleep
    // through that backend's events. A failed epoll_create1 ends here too, because adding to it
    // fails.
    if (fd < 0 || epoll_ctl(set.get(), EPOLL_CTL_ADD, fd, &e) != 0) return;
  }
  wait_ = std::move(set);
}

std::optional<PeerId> MultiTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  close();
  const auto peer = backends_[0].transport->connect(server, code);
  if (!peer) return std::nullopt;
  return outer(0, *peer);
}

bool MultiTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  const Backend* b = backend_of(peer);
  return b && b->transport->send(inner(peer), channel, message);
}

void MultiTransport::disconnect(PeerId peer, CloseReason reason) {
  if (const Backend* b = backend_of(peer)) b->transport->disconnect(inner(peer), reason);
}

// Each backend in turn, so that a busy one does not keep another's events waiting.
std::optional<TransportEvent> MultiTransport::poll() {
  for (std::size_t tried = 0; tried < backends_.size(); ++tried) {
    const std::size_t index = next_polled_;
    // The turn moves on before polling, so the next call starts after the backend that just
    // delivered. An empty result means each backend was asked once.
    next_polled_ = (next_polled_ + 1) % backends_.size();
    if (auto e = backends_[index].transport->poll()) {
      e->peer = outer(index, e->peer);
      return e;
    }
  }
  return std::nullopt;
}

void MultiTransport::flush() {
  for (Backend& b : backends_) b.transport->flush();
}

void MultiTransport::close() {
  for (Backend& b : backends_) b.transport->close();
  wait_.reset();
}

int MultiTransport::round_trip_ms(PeerId peer) const {
  const Backend* b = backend_of(peer);
  return b ? b->transport->round_trip_ms(inner(peer)) : 0;
}

std::optional<os::Endpoint> MultiTransport::remote_address(PeerId peer) const {
  const Backend* b = backend_of(peer);
  return b ? b->transport->remote_address(inner(peer)) : std::nullopt;
}

TransportStats MultiTransport::stats() const {
  TransportStats sum;
  for (const Backend& b : backends_) {
    const TransportStats s = b.transport->stats();
    // Summed field by field: a counter added to TransportStats needs its own line here.
    sum.bytes_sent += s.bytes_sent;
    sum.bytes_received += s.bytes_received;
    sum.messages_sent += s.messages_sent;
    sum.messages_received += s.messages_received;
    sum.wire_bytes_sent += s.wire_bytes_sent;
    sum.wire_bytes_received += s.wire_bytes_received;
    sum.refused_handshakes += s.refused_handshakes;
    sum.abandoned_handshakes += s.abandoned_handshakes;
  }
  return sum;
}

}  // namespace engine::net
