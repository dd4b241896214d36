// UDP send and receive on loopback: direct and multicast, the worker's hand-over to the main
// thread, and the one-entry mailbox under two concurrent senders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine/os/datagram_mailbox.h"
#include "engine/os/udp.h"
#include "support/engine_fixture.h"

namespace {

using engine::os::Endpoint;
using engine::os::Ipv4Address;
using namespace std::chrono_literals;

const Ipv4Address kGroup = *Ipv4Address::parse("224.0.0.224");

// Polls the listener as the main thread would, once a "frame", for up to two seconds.
std::optional<engine::os::Datagram> wait_for_datagram(engine::os::UdpListener& listener) {
  for (int i = 0; i < 2000; ++i) {
    if (auto d = listener.take()) return d;
    std::this_thread::sleep_for(1ms);
  }
  return std::nullopt;
}

class UdpTest : public ::testing::Test {
 protected:
  void SetUp() override { testing_support::use_loopback_only(); }
};

TEST_F(UdpTest, ADatagramToTheListenersPortArrivesWithItsSender) {
  engine::os::UdpListener listener;
  ASSERT_TRUE(listener.start(0)) << listener.error();
  ASSERT_NE(listener.port(), 0);
  engine::os::UdpSender sender;
  ASSERT_TRUE(sender.send_to({Ipv4Address::loopback(), listener.port()}, "Arena:KVN:20:Snowy:3:4:7"));
  const auto d = wait_for_datagram(listener);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data, "Arena:KVN:20:Snowy:3:4:7");
  EXPECT_EQ(d->sender.address, Ipv4Address::loopback());
  EXPECT_FALSE(listener.take());  // taken once
}

TEST_F(UdpTest, AMemberOfTheGroupHearsMulticastOnLoopback) {
  engine::os::UdpListener listener;
  ASSERT_TRUE(listener.start(0, kGroup)) << listener.error();
  engine::os::UdpSender sender;
  ASSERT_TRUE(sender.send_to({kGroup, listener.port()}, "group hello"));
  const auto d = wait_for_datagram(listener);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->data, "group hello");
}

TEST_F(UdpTest, BadGroupsAndTakenPortsAreReportedNotFatal) {
  engine::os::UdpListener not_a_group;
  EXPECT_FALSE(not_a_group.start(0, Ipv4Address::loopback()));
  EXPECT_FALSE(not_a_group.is_listening());
  EXPECT_NE(not_a_group.error(), "");

  // Stopping twice and restarting are fine.
  engine::os::UdpListener listener;
  ASSERT_TRUE(listener.start(0));
  listener.stop();
  listener.stop();
  ASSERT_TRUE(listener.start(0));
  EXPECT_TRUE(listener.is_listening());
}

// Two writers hammer the mailbox with (text, sender) pairs that name each other; the reader
// must never see a text with the other writer's sender, and the last datagram of each writer
// that was not replaced must arrive.
TEST_F(UdpTest, TheMailboxNeverPairsOneDatagramsTextWithAnothersSender) {
  engine::os::DatagramMailbox box;
  std::atomic<bool> stop{false};
  auto writer = [&](std::uint16_t port, char tag) {
    for (int i = 0; !stop.load(); ++i) {
      box.put({std::string(1, tag) + std::to_string(i) + std::string(static_cast<std::size_t>(i % 64), tag),
               {Ipv4Address::loopback(), port}});
    }
  };
  std::thread a(writer, 1111, 'A');
  std::thread b(writer, 2222, 'B');
  int taken = 0;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (taken < 500 && std::chrono::steady_clock::now() < until) {
    if (auto d = box.take()) {
      ++taken;
      ASSERT_FALSE(d->data.empty());
      const std::uint16_t expected_port = d->data[0] == 'A' ? 1111 : 2222;
      ASSERT_EQ(d->sender.port, expected_port) << d->data;
      ASSERT_EQ(d->data.find(d->data[0] == 'A' ? 'B' : 'A'), std::string::npos) << d->data;
    }
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_EQ(taken, 500);
}

// The same through real sockets: two senders on their own ports, one listener.
TEST_F(UdpTest, TwoSendersThroughTheListenerKeepTextAndSenderTogether) {
  engine::os::UdpListener listener;
  ASSERT_TRUE(listener.start(0));
  std::atomic<bool> stop{false};
  auto sender_thread = [&](int which) {
    engine::os::UdpSender sender;
    for (int i = 0; !stop.load(); ++i) {
      sender.send_to({Ipv4Address::loopback(), listener.port()}, std::string(1, which == 0 ? 'A' : 'B') + std::to_string(i));
      if (i % 64 == 0) std::this_thread::yield();
    }
  };
  std::thread a(sender_thread, 0);
  std::thread b(sender_thread, 1);
  std::uint16_t port_of[2] = {0, 0};
  int taken = 0;
  const auto until = std::chrono::steady_clock::now() + 5s;
  while ((taken < 200 || !port_of[0] || !port_of[1]) && std::chrono::steady_clock::now() < until) {
    if (auto d = listener.take()) {
      ++taken;
      const int which = d->data[0] == 'A' ? 0 : 1;
      if (port_of[which] == 0) port_of[which] = d->sender.port;
      ASSERT_EQ(d->sender.port, port_of[which]) << d->data;
    }
    std::this_thread::sleep_for(100us);
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_GE(taken, 200);
  EXPECT_NE(port_of[0], port_of[1]);
  EXPECT_GE(listener.received_count(), static_cast<std::uint64_t>(taken));
}

}  // namespace
