// UDP datagrams and ICMP echoes in a browser page, which has neither: the sender refuses
// every datagram (a page cannot advertise a match), the listener and the socket do not open
// (the server browser then lists no LAN matches and says why; no relay is reached), and an
// echo is done at once without an answer (-1), as where the system allows no echo socket.
#include "engine/log/log.h"
#include "engine/os/echo.h"
#include "engine/os/udp.h"
#include "engine/os/udp_socket.h"

namespace engine::os {

namespace {
constexpr const char* kNoDatagrams = "a browser page cannot send or receive UDP datagrams";
}

UdpSender::UdpSender() = default;

bool UdpSender::send_to(const Endpoint& destination, std::string_view) {
  static bool told = false;
  if (!told) log_info("Not sending to " + destination.to_string() + ": " + kNoDatagrams);
  told = true;
  return false;
}

UdpListener::~UdpListener() { stop(); }

bool UdpListener::start(std::uint16_t, std::optional<Ipv4Address>) {
  error_ = kNoDatagrams;
  return false;
}

void UdpListener::stop() {}

bool UdpSocket::open(const Endpoint&) {
  error_ = kNoDatagrams;
  return false;
}

bool UdpSocket::send_to(const Endpoint&, std::span<const std::uint8_t>) { return false; }

std::optional<ReceivedDatagram> UdpSocket::receive() { return std::nullopt; }

bool UdpSocket::wait_readable(int) const { return false; }

bool EchoRequest::system_allows_echo() { return false; }

EchoRequest::EchoRequest(std::string_view, std::chrono::milliseconds) { finish(-1); }

EchoRequest::~EchoRequest() = default;

void EchoRequest::finish(int time_ms) {
  time_ms_.store(time_ms);
  done_.store(true, std::memory_order_release);
}

}  // namespace engine::os
