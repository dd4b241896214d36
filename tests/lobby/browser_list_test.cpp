// The browser's servers from the list services, on the virtual clock: listed below the fixed
// online entries once however many services list them, pinged, gone when no service lists
// them, one quiet line for services that do not answer, and Quick match.
#include <gtest/gtest.h>

#include "lobby/mconnect_button.h"
#include "lobby_fixture.h"
#include "online/list_protocol.h"

namespace lobby_test {
namespace {

const std::string kOne = "http://127.0.0.1:8001";
const std::string kTwo = "http://127.0.0.1:8002";

std::string listing(const std::vector<online::ListedServer>& servers) {
  std::vector<const online::ListedServer*> all;
  for (const auto& s : servers) all.push_back(&s);
  return online::listing_json(all);
}

online::ListedServer server(std::string address, int port, std::string name, int players, int max) {
  return {{std::move(name), "Hills", players, max, 125, online::game_version()}, std::move(address), std::uint16_t(port)};
}

class BrowserListTest : public LobbyTest {
 protected:
  BrowserListTest() { list_services = {kOne, kTwo}; }
  std::string status_line() {
    auto* b = browser();
    return b && b->StatusText ? b->StatusText->text() : "<none>";
  }
};

TEST_F(BrowserListTest, ServersOfEveryServiceListedOnceBelowTheFixedEntriesWithTheirLatency) {
  const auto a = server("127.0.0.2", 28000, "Arena", 3, 8);
  const auto b = server("127.0.0.3", 28001, "Duel", 0, 4);
  network.lists[kOne] = {200, listing({a, b}), "\"1\""};
  network.lists[kTwo] = {200, listing({a}), "\"7\""};
  network.echo_times = {{"127.0.0.2", 12}, {"127.0.0.3", 30}, {"127.0.0.40", 5}};
  network.names = {{"North-1.example.net", "127.0.0.40"}};
  lobby({"North-1.example.net"});
  run_for(1.5);
  EXPECT_EQ(browser()->listed_count(), 2);
  EXPECT_EQ(captions(), (std::vector<std::string>{"North Online Server, Latency: 5",
                                                  "Online: Arena, Map: Hills, Players: 3/8, Time Remaining: 2:5, Latency: 12",
                                                  "Online: Duel, Map: Hills, Players: 0/4, Time Remaining: 2:5, Latency: 30"}));
  EXPECT_EQ(browser()->discoveredGames[1]->button->get_component<lobby::MConnectButton>()->ip, "127.0.0.2:28000");
  // The versions asked for are this build's; the next cycle sends each service its ETag back.
  ASSERT_FALSE(network.fetched.empty());
  EXPECT_NE(network.fetched[0].find("/servers?version=" + std::string(online::game_version())), std::string::npos);
  run_for(6);
  EXPECT_EQ(network.etags_sent.back(), "\"7\"");
  EXPECT_EQ(status_line(), "");

  // A server that only one service still lists stays; one no service lists goes, and the rows
  // below move up.
  network.lists[kOne] = {200, listing({b}), "\"2\""};
  run_for(6);
  EXPECT_EQ(browser()->listed_count(), 2);
  network.lists[kTwo] = {200, "[]", "\"8\""};
  run_for(6.5);
  EXPECT_EQ(browser()->listed_count(), 1);
  EXPECT_EQ(captions().size(), 2u);
  EXPECT_EQ(captions()[1].substr(0, 12), "Online: Duel");
}

TEST_F(BrowserListTest, ServicesThatDoNotAnswerShowOneQuietLineAndTheirServersGoAfterThreeCycles) {
  network.lists[kOne] = {200, listing({server("127.0.0.2", 28000, "Arena", 1, 8)}), ""};
  network.lists[kTwo] = {0, "", ""};
  lobby();
  run_for(0.5);
  EXPECT_EQ(status_line(), "List service 127.0.0.1 does not answer");
  network.lists[kOne] = {503, "{\"error\":\"down\"}", ""};
  run_for(6);
  EXPECT_EQ(status_line(), "List services 127.0.0.1, 127.0.0.1 do not answer");
  EXPECT_EQ(browser()->listed_count(), 1);  // a hiccup keeps what the service listed
  run_for(12);
  EXPECT_EQ(browser()->listed_count(), 0);
  EXPECT_EQ(captions().size(), 0u);  // no row for a failure
  network.lists[kOne] = {200, "not json", ""};
  run_for(6);
  EXPECT_EQ(browser()->listed_count(), 0);
}

TEST_F(BrowserListTest, QuickMatchTakesTheOpenMatchWithPlayersNearestInLatency) {
  network.lists[kOne] = {200,
                         listing({server("127.0.0.2", 28000, "Full", 4, 4), server("127.0.0.3", 28001, "Far", 2, 8),
                                  server("127.0.0.4", 28002, "Near", 1, 8), server("127.0.0.5", 28003, "Empty", 0, 8),
                                  {{"Newer", "Hills", 1, 8, 60, "99.0"}, "127.0.0.6", 28004}}),
                         ""};
  network.echo_times = {{"127.0.0.2", 1}, {"127.0.0.3", 80}, {"127.0.0.4", 20}, {"127.0.0.5", 2}, {"127.0.0.6", 1}};
  lobby();
  run_for(1.5);
  browser()->QuickMatch();
  ASSERT_EQ(connection()->joined.size(), 1u);
  EXPECT_EQ(connection()->joined[0], "127.0.0.4:28002");

  // With every match full it says so and joins nothing.
  network.lists[kOne] = {200, listing({server("127.0.0.2", 28000, "Full", 4, 4)}), ""};
  run_for(6.5);
  browser()->QuickMatch();
  EXPECT_EQ(connection()->joined.size(), 1u);
  EXPECT_EQ(text_of("/Canvas/Message/Text"), lobby::kNoOpenMatchMessage);
}

TEST_F(BrowserListTest, JoiningARelayedMatchTellsEveryServiceThatListsIt) {
  online::ListedServer relayed = server("127.0.0.2", 50000, "room", 1, 4);
  relayed.relayed = true;
  network.lists[kOne] = {200, listing({relayed, server("127.0.0.3", 28000, "Plain", 1, 8)}), ""};
  network.lists[kTwo] = {200, listing({relayed}), ""};
  lobby();
  run_for(0.5);
  hub()->StartClient("127.0.0.2:50000");
  EXPECT_EQ(network.joins_asked, (std::vector<std::string>{kOne + " 127.0.0.2:50000", kTwo + " 127.0.0.2:50000"}));
  EXPECT_EQ(connection()->joined.back(), "127.0.0.2:50000");
  hub()->StartClient("127.0.0.3:28000");  // an ordinary server: nobody is asked
  EXPECT_EQ(network.joins_asked.size(), 2u);
}

TEST_F(BrowserListTest, ADedicatedServerDoesNoBrowserWorkAtAll) {
  prefs().set_int("Server", 1);
  network.lists[kOne] = {200, listing({server("127.0.0.2", 28000, "Arena", 1, 8)}), ""};
  network.names = {{"North-1.example.net", "127.0.0.40"}};
  lobby({"North-1.example.net"});
  run_for(7);
  EXPECT_EQ(network.listened_port, 0);
  EXPECT_TRUE(network.looked_up.empty());
  EXPECT_TRUE(network.echoed.empty());
  EXPECT_TRUE(network.fetched.empty());
}

}  // namespace
}  // namespace lobby_test
