/*
 * Measures a round trip by sending one ICMP echo request and waiting for the matching reply on a
 * worker thread. The constructor either fails at once without a thread or starts run(), which ends
 * through finish() on an answer, an error, the timeout or a wake-up. The destructor writes to the
 * eventfd to cut the wait short and then joins, so the worker cannot outlive the object it writes
 * to.
 */
#include "engine/os/echo.h"

#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cstring>
#include <optional>

#include "engine/os/loopback_only.h"
#include "engine/os/sockaddr.h"

namespace engine::os {
namespace {

// The Internet checksum: adds the data as big-endian 16-bit words, folds the carries back in and
// inverts the result. The two bytes 08 00 alone sum to 0x0800 and give 0xF7FF. The packet's
// checksum field must still be zero when this runs.
std::uint16_t icmp_checksum(const std::uint8_t* data, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < length; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
  if (length & 1) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return htons(static_cast<std::uint16_t>(~sum));
}

struct EchoSocket {
  SocketFd fd;
  bool raw = false;  // a raw socket sees every ICMP message with its IP header in front
};

// An unprivileged ping socket where the system's ping group range allows it, else a raw
// socket (which needs the right to open one).
EchoSocket open_echo_socket() {
  if (int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) return {SocketFd(fd), false};
  if (int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); fd >= 0) return {SocketFd(fd), true};
  return {};
}

// An echo reply to our request in `packet`? Ping sockets match the identifier themselves.
bool is_our_reply(const std::uint8_t* packet, std::size_t length, bool raw, std::uint16_t id, std::uint16_t sequence) {
  if (raw) {
    if (length < sizeof(iphdr)) return false;
    // The low four bits of the first byte give the IP header's length in 32-bit words: 0x45 means
    // 5 words, 20 bytes. Options make it longer, so the size of iphdr is only the minimum.
    const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    if (header < sizeof(iphdr) || length < header) return false;
    packet += header;
    length -= header;
  }
  if (length < sizeof(icmphdr)) return false;
  icmphdr reply;
  std::memcpy(&reply, packet, sizeof reply);
  if (reply.type != ICMP_ECHOREPLY || ntohs(reply.un.echo.sequence) != sequence) return false;
  // A raw socket also receives replies meant for other programs, so the identifier must match
  // there. On a ping socket the system puts in its own identifier, and comparing with ours would
  // reject good replies.
  return !raw || ntohs(reply.un.echo.id) == id;
}

}  // namespace

bool EchoRequest::system_allows_echo() { return static_cast<bool>(open_echo_socket().fd); }

EchoRequest::EchoRequest(std::string_view address, std::chrono::milliseconds timeout) {
  const std::optional<Ipv4Address> target = Ipv4Address::parse(address);
  // ICMP has no ports, so the endpoint's port is a plain 0.
  if (!target || !destination_allowed({*target, 0}, "an echo")) {
    finish(-1);
    return;
  }
  // Must exist before the thread starts, since the worker polls it.
  wake_ = SocketFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  worker_ = std::thread([this, a = *target, timeout] { run(a, timeout); });
}

EchoRequest::~EchoRequest() {
  if (worker_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_.get(), &one, sizeof one);
    worker_.join();
  }
}

void EchoRequest::finish(int time_ms) {
  // The time is stored before the release store of the flag, so a reader that sees the echo done
  // also sees its time.
  time_ms_.store(time_ms);
  done_.store(true, std::memory_order_release);
}

void EchoRequest::run(Ipv4Address address, std::chrono::milliseconds timeout) {
  EchoSocket socket = open_echo_socket();
  if (!socket.fd) return finish(-1);

  static std::atomic<std::uint16_t> next_sequence{1};
  const std::uint16_t sequence = next_sequence.fetch_add(1);
  // Mixing in the object's address gives requests of the same process differing identifiers in
  // most cases; the sequence number tells them apart further.
  const std::uint16_t id = static_cast<std::uint16_t>(::getpid() ^ reinterpret_cast<std::uintptr_t>(this));
  std::array<std::uint8_t, sizeof(icmphdr) + 16> request{};
  icmphdr header{};
  header.type = ICMP_ECHO;
  header.un.echo.id = htons(id);
  header.un.echo.sequence = htons(sequence);
  std::memcpy(request.data(), &header, sizeof header);
  // Fifteen characters and the closing zero fill the 16 payload bytes exactly.
  std::memcpy(request.data() + sizeof header, "ironcog latency", 16);
  const std::uint16_t sum = icmp_checksum(request.data(), request.size());
  std::memcpy(request.data() + offsetof(icmphdr, checksum), &sum, sizeof sum);

  const auto started = std::chrono::steady_clock::now();
  const sockaddr_in to = to_sockaddr({address, 0});
  if (::sendto(socket.fd.get(), request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0)
    return finish(-1);

  const auto deadline = started + timeout;
  std::array<std::uint8_t, 1500> reply{};
  pollfd fds[2] = {{socket.fd.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
  for (;;) {
    // Worked out anew on each pass, because unrelated packets and signals end the poll early and
    // must not extend the timeout. Less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return finish(-1);
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return finish(-1);
    if (fds[1].revents) return finish(-1);
    if (!(fds[0].revents & POLLIN)) continue;
    sockaddr_in from{};
    socklen_t from_length = sizeof from;
    // Without MSG_DONTWAIT a packet that vanished after the poll would block the worker here,
    // where the wake-up cannot reach it.
    const ssize_t n = ::recvfrom(socket.fd.get(), reply.data(), reply.size(), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n <= 0 || from_sockaddr(from).address != address) continue;
    if (!is_our_reply(reply.data(), static_cast<std::size_t>(n), socket.raw, id, sequence)) continue;
    const auto elapsed = std::chrono::steady_clock::now() - started;
    return finish(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  }
}

}  // namespace engine::os
