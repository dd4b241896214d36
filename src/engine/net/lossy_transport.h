// A transport in front of another that loses and delays messages by a seeded rule, so tests
// of a bad network repeat exactly. Both directions pass through it: wrapping one client's
// transport gives that client's whole path the loss and the delay.
//
// Messages on an unreliable channel are lost with the rule's probability, each way. A reliable
// message is never lost (the real transport resends it) but each loss of it costs a resend: one
// round trip more. Each reliable channel keeps its order (a message held by resends holds up
// only its own channel); an unreliable one that would arrive after a newer one of its channel is
// dropped, as on the real channel.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "engine/net/transport.h"

namespace engine::net {

struct LossRule {
  double loss = 0.0;           // probability that one transmission is lost, each way
  double delay_seconds = 0.0;  // one-way delay added to every message
  double jitter_seconds = 0.0;  // up to this much more, drawn per message
  std::uint64_t seed = 1;
};

class LossyTransport final : public Transport {
 public:
  using Clock = std::function<double()>;  // seconds, on whatever clock the test drives

  LossyTransport(std::unique_ptr<Transport> inner, LossRule rule, Clock now);

  bool listen(std::uint16_t port, std::size_t max_peers) override { return inner_->listen(port, max_peers); }
  std::optional<PeerId> connect(const os::Endpoint& server, std::uint32_t code) override;
  bool send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) override;
  void disconnect(PeerId peer, CloseReason reason) override;
  std::optional<TransportEvent> poll() override;
  void flush() override;
  void close() override;
  int round_trip_ms(PeerId peer) const override;
  int wait_fd() const override { return inner_->wait_fd(); }
  std::optional<os::Endpoint> remote_address(PeerId peer) const override { return inner_->remote_address(peer); }
  std::uint16_t port() const override { return inner_->port(); }
  TransportStats stats() const override { return inner_->stats(); }

  Transport& inner() { return *inner_; }
  std::uint64_t lost_count() const { return lost_; }

 private:
  struct Held {
    double due = 0;
    TransportEvent event;  // outgoing messages are held as Received events addressed to the peer
  };
  struct Direction {
    std::deque<Held> held;  // in due order
    std::map<std::pair<PeerId, Channel>, double> last_due;
  };

  // When a message sent now on `channel` to or from `peer` becomes due; nothing if it is lost.
  std::optional<double> schedule(Direction& direction, PeerId peer, Channel channel);
  double draw();
  void release_outgoing();

  std::unique_ptr<Transport> inner_;
  LossRule rule_;
  Clock now_;
  std::uint64_t state_;
  Direction out_, in_;
  std::deque<TransportEvent> ready_;  // incoming events that are due
  std::uint64_t lost_ = 0;
};

}  // namespace engine::net
