// A client of a TURN relay (RFC 8656) over UDP: it allocates a relayed address with long-term
// credentials and keeps it alive (Refresh), lets peers in (CreatePermission, kept fresh), binds
// a channel to each peer it sends to (ChannelBind) and carries datagrams both ways (ChannelData,
// or Send and Data indications until a channel is bound). It never blocks: its owner calls
// `service` often (each frame, or when `fd()` is readable) and takes what peers sent.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/turn_message.h"
#include "engine/os/udp_socket.h"

namespace engine::net {

class TurnClient {
 public:
  enum class State { Idle, Allocating, Allocated, Failed };

  // Opens a socket and asks `relay` for an allocation. False (with `error()`) when the socket
  // cannot open or the loopback-only switch refuses the relay.
  bool start(const os::Endpoint& relay, turn::Credentials credentials, double now);
  // Receives, answers, retransmits and refreshes; `now` in seconds on a steady clock.
  void service(double now);
  // Gives the allocation back (a Refresh with lifetime 0) and closes the socket.
  void close();

  State state() const { return state_; }
  const std::string& error() const { return error_; }
  // Where peers reach this client, once allocated.
  std::optional<os::Endpoint> relayed() const { return relayed_; }
  // This client's own address as the relay saw it.
  std::optional<os::Endpoint> mapped() const { return mapped_; }

  // Lets datagrams from `peer` (any port of it) through the relay, now and until closed.
  void permit(os::Ipv4Address peer, double now);
  // To a peer through the relay; false before the allocation (or when the peer is not permitted).
  bool send_to(const os::Endpoint& peer, std::span<const std::uint8_t> data, double now);
  // The next datagram a peer sent, if any (after `service`).
  std::optional<os::ReceivedDatagram> receive();

  int fd() const { return socket_.fd(); }

 private:
  enum class Purpose { Allocate, Refresh, Permission, ChannelBind };
  struct Pending {
    Purpose purpose;
    turn::Message message;  // unsigned, so that a new nonce can sign it again
    double sent_at = 0;
    double wait = 0.5;      // doubles at each retransmission
    int tries = 1;
    os::Endpoint peer{};    // the channel's or permission's peer
    std::uint16_t channel = 0;
  };
  void send_request(Purpose purpose, turn::Message message, double now, os::Endpoint peer = {}, std::uint16_t channel = 0);
  void transmit(const Pending& p);
  void handle(std::span<const std::uint8_t> datagram, double now);
  void answered(Pending p, const turn::Message& answer, std::span<const std::uint8_t> raw, double now);
  void fail(std::string why);
  turn::Message signed_request(turn::Method method) const;

  os::UdpSocket socket_;
  os::Endpoint relay_;
  turn::Credentials credentials_;
  std::string realm_, nonce_;
  std::array<std::uint8_t, 16> key_{};
  State state_ = State::Idle;
  std::string error_;
  std::optional<os::Endpoint> relayed_, mapped_;
  double lifetime_ = 600;
  double refresh_at_ = 0;
  std::map<turn::TransactionId, Pending> pending_;
  std::map<std::uint32_t, double> permissions_;  // peer address -> when to renew
  struct Channel {
    std::uint16_t number = 0;
    bool bound = false;
    double renew_at = 0;
  };
  std::map<std::pair<std::uint32_t, std::uint16_t>, Channel> channels_;  // by peer
  std::map<std::uint16_t, os::Endpoint> channel_peers_;
  std::uint16_t next_channel_ = 0x4000;
  std::deque<os::ReceivedDatagram> inbox_;
};

}  // namespace engine::net
