// The lobby on real sockets, all on loopback: a host's advertisement heard by the browser,
// name look-ups and echoes through the system, and where advertisements go by default.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/game_object.h"
#include "engine/os/echo.h"
#include "engine/os/local_networks.h"
#include "lobby/advertisement_sender.h"
#include "lobby_fixture.h"

namespace lobby_test {
namespace {

using engine::os::Endpoint;
using engine::os::Ipv4Address;

class LanTest : public LobbyTest {
 protected:
  LanTest() {
    testing_support::use_loopback_only();
    lobby::set_discovery_network(eng(), nullptr);  // the system's sockets
    listen_port = 0;
  }
  // Runs frames with a little wall time between them, so that the workers get to run,
  // until `done` holds (at most about five seconds of wall time).
  template <class F>
  bool frames_until(F done) {
    for (int i = 0; i < 2500; ++i) {
      if (done()) return true;
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
};

TEST(AdvertisementDestinations, EveryLocalNetworkAndTheGroupByDefault) {
  const auto destinations = lobby::default_advertisement_destinations();
  ASSERT_FALSE(destinations.empty());
  EXPECT_EQ(destinations.back(), (Endpoint{*Ipv4Address::parse("224.0.0.224"), 47777}));
  const auto broadcasts = engine::os::local_broadcast_addresses();
  ASSERT_EQ(destinations.size(), broadcasts.size() + 1);
  for (size_t i = 0; i < broadcasts.size(); ++i) {
    EXPECT_EQ(destinations[i], (Endpoint{broadcasts[i], 47777}));
    EXPECT_FALSE(broadcasts[i].is_loopback());
  }
}

TEST(AdvertisementDestinations, ASettingNamesAddressesAndPorts) {
  engine::LogCapture log;
  EXPECT_EQ(lobby::advertisement_destinations({"127.0.0.1", "127.0.0.2:5000", "nowhere", "127.0.0.3:0", "127.0.0.4:9x"}),
            (std::vector<Endpoint>{{Ipv4Address::loopback(), 47777}, {*Ipv4Address::parse("127.0.0.2"), 5000}}));
  EXPECT_EQ(log.errors().size(), 3u);
}

TEST_F(LanTest, UnderTheLoopbackSwitchAnOutsideDestinationIsRefusedOnceAndLeftOut) {
  // Port 0 off the machine: were the switch to let it through, the system refuses it too.
  // The loopback copy goes to the discard port, where no test listens.
  lobby::AdvertisementSender sender({{*Ipv4Address::parse("192.168.0.255"), 0}, {Ipv4Address::loopback(), 9}});
  engine::LogCapture log;
  lobby::Advertisement ad;
  ad.server_name = "Arena";
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sender.send(ad), 1);
  EXPECT_EQ(log.errors().size(), 1u);
  EXPECT_EQ(sender.destinations(), (std::vector<Endpoint>{{Ipv4Address::loopback(), 9}}));
}

TEST_F(LanTest, AHostsAdvertisementIsListedByTheBrowser) {
  lobby();
  const int port = browser()->listening_port();
  ASSERT_GT(port, 0);
  prefs().set_string("ServerName", "Arena");
  engine::GameObject* host = make("Host Player");
  auto* advertiser = host->add_component<lobby::LanAdvertiser>();
  advertiser->Destinations = {"127.0.0.1:" + std::to_string(port), "224.0.0.224:" + std::to_string(port)};
  advertiser->MaxConnections = 20;
  advertiser->Players = 3;
  advertiser->timerM = 4;
  advertiser->timerS = 7;
  frames(1);
  EXPECT_EQ(advertiser->payload(), "Arena:KVN:20:Lobby:3:4:7");
  ASSERT_TRUE(frames_until([&] { return !captions().empty(); }));
  EXPECT_EQ(captions(), (std::vector<std::string>{"LAN Server: Arena, Map: Lobby, Players: 3/20, Time Remaining: 4:7"}));
  EXPECT_EQ(browser()->discoveredGames[0]->address, "127.0.0.1");
  // Unicast and group copies of the same advertisement come from one address: one entry.
  run_for(2);
  EXPECT_EQ(captions().size(), 1u);

  // The host goes away: its entry follows about three seconds later.
  engine::destroy(host);
  ASSERT_TRUE(frames_until([&] { return captions().empty(); }));
}

TEST_F(LanTest, OnlineServersAreLookedUpAndPingedThroughTheSystem) {
  lobby({"localhost"});
  ASSERT_TRUE(frames_until([&] { return browser()->discoveredGames[0]->address != "none"; }));
  EXPECT_EQ(browser()->discoveredGames[0]->address, "127.0.0.1");
  EXPECT_EQ(browser()->OnlineServersIP, std::vector<std::string>{"127.0.0.1"});
  // The first cycle may have come before the answer; the next one pings the address.
  if (engine::os::EchoRequest::system_allows_echo()) {
    EXPECT_TRUE(frames_until([&] { return captions()[0].find(", Latency: ") != std::string::npos; })) << captions()[0];
  } else {
    run_for(7);
    EXPECT_EQ(captions()[0], "localhost Online Server: Cannot Reach!");
  }
}

TEST_F(LanTest, AnOutsideNameIsNeverLookedUpUnderTheLoopbackSwitch) {
  lobby({"Corvane-1.example.com"});
  run_for(1.5);
  EXPECT_EQ(browser()->discoveredGames[0]->address, "none");
  EXPECT_EQ(captions()[0], "Corvane Online Server: Cannot Reach!");
}

}  // namespace
}  // namespace lobby_test
