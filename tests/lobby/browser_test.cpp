// The server browser on the virtual clock: LAN entries following their advertisements and
// timing out, online entries looked up and pinged, and joining from an entry.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_system.h"
#include "lobby/mconnect_button.h"
#include "lobby_fixture.h"

namespace lobby_test {
namespace {

// Tests act on a fake network (names, echo times, a mailbox of heard text) and read the result
// from the browser's entries, which are addressed by their row, counted from 0.
class BrowserTest : public LobbyTest {
 protected:
  // The mailbox holds one advertisement, so a frame runs at once to let the browser take it before
  // the next one overwrites it.
  void hear(const std::string& text, const std::string& sender) {
    network.mailbox = lobby::HeardAdvertisement{text, sender};
    frames(1);
  }
  // Gives null past the end of the list; callers check the number of captions first or know that
  // the entry exists.
  std::shared_ptr<lobby::DiscoveredGame> entry(size_t i) {
    auto& games = browser()->discoveredGames;
    return i < games.size() ? games[i] : nullptr;
  }
  // (-1, -1) stands for a missing entry or button; it cannot pass for a real row, since those
  // expected here have x = 0.
  engine::Vec2 row_position(size_t i) {
    auto e = entry(i);
    return e && e->button ? engine::RectTransform::of(*e->button)->anchored_position() : engine::Vec2(-1, -1);
  }
  engine::Color colour(size_t i) {
    auto e = entry(i);
    return e->button->get_component<engine::Image>()->color();
  }
  double now() { return eng().clock().time(); }
};

TEST_F(BrowserTest, ListensForAdvertisementsOnTheirPortAndGroup) {
  lobby();
  EXPECT_EQ(network.listened_port, 47777);
  EXPECT_EQ(network.listened_group, "224.0.0.224");
  EXPECT_TRUE(captions().empty());
}

TEST_F(BrowserTest, OneEntryPerSenderFollowingItsNewestAdvertisement) {
  lobby();
  hear("Arena:KVN:20:Snowy:3:4:7", "127.0.0.12");
  run_for(0.6);
  hear("Arena:KVN:20:Snowy:4:4:6", "127.0.0.12");
  ASSERT_EQ(captions().size(), 1u);
  EXPECT_EQ(captions()[0], "LAN Server: Arena, Map: Snowy, Players: 4/20, Time Remaining: 4:6");
  EXPECT_EQ(entry(0)->address, "127.0.0.12");
  // The advertisement carries no port, so the entry gets the lobby's own game port.
  EXPECT_EQ(entry(0)->port, 28000);
  EXPECT_EQ(entry(0)->data, "Arena:KVN:20:Snowy:3:4:7");  // the first text heard is kept
  EXPECT_EQ(entry(0)->button->get_component<lobby::MConnectButton>()->ip, "127.0.0.12");

  // Another sender gets an entry of its own below; a match that ended turns cyan, an
  // outdated game grey, and a good advertisement gives the entry its own look back.
  const engine::Color normal = colour(0);
  hear("Duel:KVN:9:Hills:1:0:0", "127.0.0.13");
  hear("Old:ABC:9:Hills:1:0:0", "127.0.0.12");
  // The changed entry keeps its place: the first sender stays in row 0 above the newer one.
  EXPECT_EQ(captions(), (std::vector<std::string>{"Outdated client or Server: Old", "LAN Server: Duel Match Ended"}));
  EXPECT_EQ(colour(0), lobby::kGreyTint);
  EXPECT_EQ(colour(1), lobby::kEndedTint);
  hear("Arena:KVN:20:Snowy:3:4:7", "127.0.0.12");
  EXPECT_EQ(colour(0), normal);
}

TEST_F(BrowserTest, ASilentLanServerGoesAfterThreeSecondsAndTheRowsBelowMoveUp) {
  lobby();
  hear("Quiet:KVN:20:Snowy:3:4:7", "127.0.0.20");
  const double last_heard = now();
  hear("Busy:KVN:20:Snowy:3:4:7", "127.0.0.21");
  run_for(0.3);
  // Rows start at -40 and lie 60 apart.
  EXPECT_EQ(row_position(0), engine::Vec2(0, -40));
  EXPECT_EQ(row_position(1), engine::Vec2(0, -100));
  double gone_at = 0;
  // Runs on to four seconds, past the removal, so that Busy, which keeps advertising, is also seen
  // to outlive the limit.
  while (now() - last_heard < 4) {
    // Counts sixtieths of a second and advertises Busy again about every half second: at 2.0 s,
    // 120 % 30 is 0 and it is sent; at 2.25 s, 135 % 30 is 15 and it is not.
    if (int(now() * 60) % 30 == 0) network.mailbox = lobby::HeardAdvertisement{"Busy:KVN:20:Snowy:3:4:7", "127.0.0.21"};
    frames(1);
    // Keeps the first moment with a single row; later frames leave it alone.
    if (captions().size() == 1 && gone_at == 0) gone_at = now();
  }
  ASSERT_GT(gone_at, 0);
  EXPECT_GE(gone_at - last_heard, 3.0 - 1e-6);
  // Removal may lag the three-second mark by a tenth of a second plus one frame, about 3.117 s in
  // all.
  EXPECT_LE(gone_at - last_heard, 3.1 + 1.0 / 60);
  ASSERT_EQ(captions().size(), 1u);
  EXPECT_EQ(entry(0)->address, "127.0.0.21");
  EXPECT_EQ(row_position(0), engine::Vec2(0, -40));
}

TEST_F(BrowserTest, AnUnresolvableOnlineServerStaysListedAndCannotBeReached) {
  network.names["Nowhere-1.example.test"] = "";
  lobby({"Nowhere-1.example.test"});
  ASSERT_EQ(captions().size(), 1u);
  // Each round is about one ping cycle long, so the entry is checked again after every new
  // failure.
  for (int cycle = 0; cycle < 3; ++cycle) {
    run_for(6);
    ASSERT_EQ(captions().size(), 1u);
    EXPECT_EQ(captions()[0], "Nowhere Online Server: Cannot Reach!");
    EXPECT_EQ(entry(0)->address, "none");
    EXPECT_EQ(colour(0), lobby::kGreyTint);
  }
  // Looked up again at every cycle, never pinged.
  EXPECT_GE(network.looked_up.size(), 3u);
  EXPECT_TRUE(network.echoed.empty());
  EXPECT_TRUE(log.has_info_containing("Corvane address is: none"));
}

TEST_F(BrowserTest, PingCyclesLeaveOneLatencyWithTheNewestValue) {
  network.names["North-1.example.test"] = "127.0.0.40";
  network.echo_times["127.0.0.40"] = 30;
  lobby({"North-1.example.test"});
  EXPECT_TRUE(log.has_info_containing("Corvane address is: 127.0.0.40"));
  run_for(0.5);
  EXPECT_EQ(captions()[0], "North Online Server, Latency: 30");
  EXPECT_EQ(colour(0), lobby::kReachableTint);
  // The fake's answer changes between cycles, so the next ping reads the new value; 45 must leave
  // no trace once 12 arrives.
  network.echo_times["127.0.0.40"] = 45;
  run_for(6);
  network.echo_times["127.0.0.40"] = 12;
  run_for(6);
  EXPECT_EQ(captions()[0], "North Online Server, Latency: 12");
  EXPECT_EQ(entry(0)->ping, 12);
  // An echo that never answers fails after about a second.
  network.echo_times.erase("127.0.0.40");
  // 18.4 s have now passed, and the fourth echo, sent at about 18 s, is still waiting; until it
  // fails the entry shows the last good value.
  run_for(5.9);
  EXPECT_EQ(captions()[0], "North Online Server, Latency: 12");
  run_for(0.7);
  EXPECT_EQ(captions()[0], "North Online Server: Cannot Reach!");
  EXPECT_EQ(colour(0), lobby::kGreyTint);
  // Echoes go out about six seconds apart, at roughly 0, 6, 12 and 18 s, which makes four by 19.1
  // s.
  EXPECT_EQ(network.echoed.size(), 4u);
}

TEST_F(BrowserTest, AnOnlineServerAddedLaterIsListedAndPinged) {
  network.names["South-2.example.test"] = "127.0.0.41";
  network.echo_times["127.0.0.41"] = 9;
  lobby();
  hear("Arena:KVN:20:Snowy:3:4:7", "127.0.0.12");
  // A server added while the lobby is open goes below the entries already listed, here the LAN
  // one.
  browser()->AddOnlineServer("South-2.example.test");
  run_for(0.5);
  EXPECT_EQ(captions(), (std::vector<std::string>{"LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7",
                                                  "South Online Server, Latency: 9"}));
  // The list holds the address the lookup gave, not the host name that was added.
  EXPECT_EQ(browser()->OnlineServersIP, std::vector<std::string>{"127.0.0.41"});
}

// Both sources share one entry because their address is the same. It is heard just once and then
// left for ten seconds, well over the three after which a plain LAN entry goes.
TEST_F(BrowserTest, ALanHostAtAnOnlineServersAddressNeverTimesOut) {
  network.names["North-1.example.test"] = "127.0.0.40";
  network.echo_times["127.0.0.40"] = 30;
  lobby({"North-1.example.test"});
  hear("Home:KVN:20:Snowy:3:4:7", "127.0.0.40");
  run_for(10);
  ASSERT_EQ(captions().size(), 1u);
  EXPECT_EQ(entry(0)->address, "127.0.0.40");
}

TEST_F(BrowserTest, AListeningPortThatIsTakenLeavesTheOnlineEntriesWorking) {
  // Has to be set before the lobby opens, because that is when the browser starts to listen.
  network.refuse_listening = true;
  network.names["North-1.example.test"] = "127.0.0.40";
  network.echo_times["127.0.0.40"] = 30;
  lobby({"North-1.example.test"});
  EXPECT_TRUE(log.has_error_containing("failed to listen on port 47777"));
  run_for(0.5);
  EXPECT_EQ(captions(), (std::vector<std::string>{"North Online Server, Latency: 30"}));
}

// The online server has no echo time, so it never answers a ping, yet its entry can still be
// pressed and joined.
TEST_F(BrowserTest, PressingAnEntryJoinsItsServer) {
  network.names["North-1.example.test"] = "127.0.0.40";
  lobby({"North-1.example.test"});
  hear("Arena:KVN:20:Snowy:3:4:7", "127.0.0.12");
  run_for(0.5);
  // Row 1 is the LAN game: the online server was listed when the lobby opened, before anything was
  // heard.
  ASSERT_TRUE(engine::click_widget(*entry(1)->button));
  frames(1);
  // While an attempt runs its overlay takes the clicks; once it has timed out the list is
  // back.
  EXPECT_FALSE(engine::click_widget(*entry(0)->button));
  // Outlasts the connection attempt; the message it leaves is then closed so that the list can be
  // clicked again.
  run_for(4);
  hub()->CloseMessage();
  ASSERT_TRUE(engine::click_widget(*entry(0)->button));
  frames(1);
  // An online entry joins by its host name.
  EXPECT_EQ(connection()->joined, (std::vector<std::string>{"127.0.0.12:28000", "North-1.example.test:28000"}));
  EXPECT_TRUE(log.has_info_containing("Connecting to: 127.0.0.12"));
  // An entry captioned exactly "Online" goes to the template's fixed address.
  auto* connect = entry(0)->button->get_component<lobby::MConnectButton>();
  entry(0)->tx->set_text("Online");
  connect->OnlineAddress = "127.0.0.2";
  // Called directly rather than through a click on the widget, which the overlay of the attempt
  // just started would take.
  connect->Click();
  EXPECT_EQ(connection()->joined.back(), "127.0.0.2:28000");
}

}  // namespace
}  // namespace lobby_test
