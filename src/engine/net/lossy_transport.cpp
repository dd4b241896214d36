/*
 * Puts a simulated bad link around another transport: messages in both directions are delayed,
 * dropped or resent by a seeded rule. send() and poll() pass each message through schedule(),
 * which answers with a due time or with nothing for a loss, and survivors wait in a queue per
 * direction sorted by due time. No timer drains these queues: outgoing messages leave during
 * send(), poll() or flush(), and incoming ones surface in poll(), so the owner has to keep
 * calling.
 */
#include "engine/net/lossy_transport.h"

#include <algorithm>
#include <cmath>

namespace engine::net {

LossyTransport::LossyTransport(std::unique_ptr<Transport> inner, LossRule rule, Clock now)
    : inner_(std::move(inner)), rule_(rule), now_(std::move(now)), state_(rule.seed) {}

// splitmix64: small, fast and the same on every platform, so a seed means one sequence.
double LossyTransport::draw() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 53 bits fill a double's mantissa, giving a value from 0 up to but not including 1: a
  // loss of 0 never drops, a loss of 1 always does.
  return static_cast<double>(z >> 11) * 0x1.0p-53;
}

std::optional<double> LossyTransport::schedule(Direction& direction, PeerId peer, Channel channel) {
  const double now = now_();
  double due = now + rule_.delay_seconds + rule_.jitter_seconds * draw();
  const bool unreliable = delivery(channel) == Delivery::UnreliableSequenced;
  if (unreliable) {
    if (draw() < rule_.loss) return std::nullopt;
  } else {
    // Each lost transmission waits a round trip for the resend.
    for (int resend = 0; resend < 64 && draw() < rule_.loss; ++resend) due += 2 * rule_.delay_seconds + 0.02;
  }
  double& last = direction.last_due[{peer, channel}];
  if (due < last) {
    if (unreliable) return std::nullopt;  // a newer one is already on its way
    // With the last due at 1.30, a reliable message drawn for 1.25 moves to 1.30, and upper_bound
    // places it behind its equal, so order holds.
    due = last;
  }
  last = due;
  return due;
}

std::optional<PeerId> LossyTransport::connect(const os::Endpoint& server, std::uint32_t code) {
  out_ = {};
  in_ = {};
  ready_.clear();
  return inner_->connect(server, code);
}

bool LossyTransport::send(PeerId peer, Channel channel, std::span<const std::uint8_t> message) {
  const auto due = schedule(out_, peer, channel);
  if (!due) {
    ++lost_;
    return true;  // as far as the sender knows it went
  }
  Held held{*due, {TransportEvent::Kind::Received, peer, channel, {message.begin(), message.end()}, 0}};
  const auto at = std::upper_bound(out_.held.begin(), out_.held.end(), *due,
                                   [](double d, const Held& h) { return d < h.due; });
  out_.held.insert(at, std::move(held));
  release_outgoing();
  return true;
}

void LossyTransport::release_outgoing() {
  const double now = now_();
  while (!out_.held.empty() && out_.held.front().due <= now) {
    const TransportEvent& e = out_.held.front().event;
    inner_->send(e.peer, e.channel, e.data);
    out_.held.pop_front();
  }
}

void LossyTransport::disconnect(PeerId peer, CloseReason reason) {
  // What is still held for the peer goes first, as the real transport sends queued reliable
  // messages before it closes.
  for (auto it = out_.held.begin(); it != out_.held.end();) {
    if (it->event.peer == peer) {
      if (delivery(it->event.channel) == Delivery::ReliableOrdered) inner_->send(peer, it->event.channel, it->event.data);
      it = out_.held.erase(it);
    } else {
      ++it;
    }
  }
  inner_->disconnect(peer, reason);
}

std::optional<TransportEvent> LossyTransport::poll() {
  release_outgoing();
  while (auto event = inner_->poll()) {
    if (event->kind != TransportEvent::Kind::Received) {
      // Connection events come in order after the messages that were on their way.
      if (in_.held.empty()) {
        ready_.push_back(std::move(*event));
      } else {
        // Sharing the last held due time keeps the event from overtaking those messages.
        const double due = in_.held.back().due;
        in_.held.push_back({due, std::move(*event)});
      }
      continue;
    }
    const auto due = schedule(in_, event->peer, event->channel);
    if (!due) {
      ++lost_;
      continue;
    }
    const auto at = std::upper_bound(in_.held.begin(), in_.held.end(), *due,
                                     [](double d, const Held& h) { return d < h.due; });
    in_.held.insert(at, {*due, std::move(*event)});
  }
  // Read after the draining above, so a message scheduled without delay can come out in this same
  // call.
  const double now = now_();
  while (!in_.held.empty() && in_.held.front().due <= now) {
    ready_.push_back(std::move(in_.held.front().event));
    in_.held.pop_front();
  }
  if (ready_.empty()) return std::nullopt;
  TransportEvent event = std::move(ready_.front());
  ready_.pop_front();
  return event;
}

void LossyTransport::flush() {
  release_outgoing();
  inner_->flush();
}

void LossyTransport::close() {
  // Held messages are discarded here, even reliable ones, unlike in disconnect().
  out_ = {};
  in_ = {};
  ready_.clear();
  inner_->close();
}

int LossyTransport::round_trip_ms(PeerId peer) const {
  // Both ways, in milliseconds: a delay of 0.05 s adds 100. Jitter is not counted.
  return inner_->round_trip_ms(peer) + static_cast<int>(std::lround(2000 * rule_.delay_seconds));
}

}  // namespace engine::net
