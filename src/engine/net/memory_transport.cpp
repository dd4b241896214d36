/*
 * Joins transports inside one process by letting each end push events straight into the other
 * end's inbox. Connecting looks up the listener in the shared network and records a link on both
 * sides, each holding the other's pointer and the id used there. From then on sending,
 * disconnecting and closing reach the remote through that link, and the receiver sees the result
 * when it polls. Links and listener entries are raw pointers, so both ends must be unhooked before
 * a transport goes away.
 */
#include "engine/net/memory_transport.h"

#include "engine/log/log.h"
#include "engine/os/loopback_only.h"

namespace engine::net {

std::unique_ptr<MemoryTransport> MemoryNetwork::make_transport() { return std::make_unique<MemoryTransport>(*this); }

// Other transports and the network's listener table point at this object; closing removes those
// pointers while the network still exists.
MemoryTransport::~MemoryTransport() { close(); }

bool MemoryTransport::listen(std::uint16_t port, std::size_t max_peers) {
  // Closing comes before the port check, so a failed listen still ends whatever ran here before.
  close();
  // Port 0 asks for a free one: with 40000 taken, the loop steps on and hands out 40001.
  if (port == 0) {
    while (network_.listeners_.count(network_.next_port_)) ++network_.next_port_;
    port = network_.next_port_++;
  }
  if (network_.listeners_.count(port)) {
    log_error("cannot listen for connections on port " + std::to_string(port));
    return false;
  }
  network_.listeners_[port] = this;
  port_ = port;
  max_peers_ = max_peers;
  listening_ = true;
  return true;
}

std::optional<PeerId> MemoryTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  close();
  if (!os::destination_allowed(server, "a connection")) return std::nullopt;
  const auto it = network_.listeners_.find(server.port);
  MemoryTransport* remote = it == network_.listeners_.end() ? nullptr : it->second;
  if (!remote || remote->links_.size() >= remote->max_peers_) {
    // Nobody answers: the attempt ends as lost, as a real one would after its time-out.
    const PeerId id = next_peer_++;
    inbox_.push_back({TransportEvent::Kind::Disconnected, id, Channel::World, {}, 0});
    return id;
  }
  // The server sees this port as the client's address through own_port(); the first client gets
  // 50000.
  client_port_ = network_.next_client_port_++;
  const PeerId mine = next_peer_++;
  // Both ends are linked before either Connected event is queued, so whoever polls one can answer
  // at once. Only the listener's event carries the connect code.
  const PeerId theirs = remote->attach(this, mine);
  links_[mine] = {remote, theirs};
  remote->deliver({TransportEvent::Kind::Connected, theirs, Channel::World, {}, code});
  inbox_.push_back({TransportEvent::Kind::Connected, mine, Channel::World, {}, 0});
  return mine;
}

PeerId MemoryTransport::attach(MemoryTransport* remote, PeerId remote_id) {
  const PeerId id = next_peer_++;
  links_[id] = {remote, remote_id};
  return id;
}

void MemoryTransport::deliver(TransportEvent event) { inbox_.push_back(std::move(event)); }

bool MemoryTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  const auto it = links_.find(peer);
  if (it == links_.end()) return false;
  // The bytes are copied into the event, so the caller may reuse its buffer right away.
  it->second.remote->deliver({TransportEvent::Kind::Received, it->second.remote_id, channel,
                              std::vector<std::uint8_t>(message.begin(), message.end()), 0});
  stats_.bytes_sent += message.size();
  stats_.wire_bytes_sent += message.size();
  ++stats_.messages_sent;
  return true;
}

std::uint16_t MemoryTransport::own_port() const { return listening_ ? port_ : client_port_; }

std::optional<os::Endpoint> MemoryTransport::remote_address(PeerId peer) const {
  const auto it = links_.find(peer);
  if (it == links_.end()) return std::nullopt;
  return os::Endpoint{os::Ipv4Address::loopback(), it->second.remote->own_port()};
}

void MemoryTransport::disconnect(PeerId peer, CloseReason reason) {
  const auto it = links_.find(peer);
  if (it == links_.end()) return;
  const Link link = it->second;
  // Forgetting removes only the remote's link, not its inbox: messages sent earlier are still
  // polled ahead of the Disconnected event.
  link.remote->forget(link.remote_id);
  link.remote->deliver({TransportEvent::Kind::Disconnected, link.remote_id, Channel::World, {},
                        static_cast<std::uint32_t>(reason)});
  links_.erase(it);
  inbox_.push_back({TransportEvent::Kind::Disconnected, peer, Channel::World, {}, static_cast<std::uint32_t>(reason)});
}

void MemoryTransport::drop(PeerId peer) {
  const auto it = links_.find(peer);
  if (it == links_.end()) return;
  const Link link = it->second;
  link.remote->forget(link.remote_id);
  link.remote->deliver({TransportEvent::Kind::Disconnected, link.remote_id, Channel::World, {}, 0});
  links_.erase(it);
}

void MemoryTransport::forget(PeerId peer) { links_.erase(peer); }

std::optional<TransportEvent> MemoryTransport::poll() {
  if (inbox_.empty()) return std::nullopt;
  TransportEvent event = std::move(inbox_.front());
  inbox_.pop_front();
  // Received traffic counts when it is taken out, so messages discarded by close() never enter the
  // statistics.
  if (event.kind == TransportEvent::Kind::Received) {
    stats_.bytes_received += event.data.size();
    stats_.wire_bytes_received += event.data.size();
    ++stats_.messages_received;
  }
  return event;
}

void MemoryTransport::close() {
  while (!links_.empty()) {
    const auto [id, link] = *links_.begin();
    link.remote->forget(link.remote_id);
    link.remote->deliver({TransportEvent::Kind::Disconnected, link.remote_id, Channel::World, {},
                          static_cast<std::uint32_t>(CloseReason::Closed)});
    links_.erase(links_.begin());
  }
  // Events not yet polled are lost here, and this side gets no Disconnected events for the links
  // it closed.
  inbox_.clear();
  if (listening_) network_.listeners_.erase(port_);
  listening_ = false;
  port_ = 0;
}

}  // namespace engine::net
