// The team match's and power-ups' rules without a scene: which team a newcomer joins, when a
// bot changes sides, the end ranked by team, the map's spawn markers split between the teams'
// sides, the kinds of power-up, and the advertisement's mode field as older and newer
// browsers read it.
#include <gtest/gtest.h>

#include "foundation/censor/censor.h"
#include "level/spawn_rotation.h"
#include "lobby/advertisement.h"
#include "match/powerups.h"
#include "match/teams.h"
#include "online/list_protocol.h"

namespace {

using namespace game;

// An even count goes to Red, so the first player in is always Red; otherwise the smaller side
// wins. Thinning needs a gap of at least two: 2 against 1 moves nobody, since that would only turn
// the gap round, while 3 against 1 thins Red to reach 2 and 2.
TEST(TeamRules, NewcomersJoinTheSmallerTeamAndABotEvensTeamsTwoApart) {
  EXPECT_EQ(teams::team_to_join(0, 0), teams::kRed);
  EXPECT_EQ(teams::team_to_join(1, 0), teams::kBlue);
  EXPECT_EQ(teams::team_to_join(1, 1), teams::kRed);
  EXPECT_EQ(teams::team_to_join(2, 3), teams::kRed);
  EXPECT_EQ(teams::team_to_thin(2, 1), kNoTeam);
  EXPECT_EQ(teams::team_to_thin(3, 1), teams::kRed);
  EXPECT_EQ(teams::team_to_thin(0, 2), teams::kBlue);
  EXPECT_EQ(teams::other(teams::kRed), teams::kBlue);
  EXPECT_EQ(teams::other(kNoTeam), kNoTeam);
}

// Tally lists deaths straight after the name, while the tests read better with deaths last, so
// this helper reorders: tally("Ann", 4, 2, 1, 1) is 1 death, 4 shots, 2 hits, 1 kill.
scoreboard::Tally tally(const char* name, int shots, int hits, int kills, int deaths) {
  return {name, deaths, shots, hits, kills};
}

// In the sums beside the members each kill adds 8 and each death takes 8. Fractions are dropped:
// Hal's 18.5 becomes 18 and Bot_1's 17.5 becomes 17.
TEST(TeamRules, TheEndRanksTheTeamWithMoreKillsFirstThenItsPlayersByScore) {
  // Blue has more kills though Red has the best player.
  const std::vector<teams::Member> members{
      {tally("Hal", 10, 5, 2, 0), teams::kRed},   // 5/10*5 + 16 = 18
      {tally("Ann", 4, 2, 1, 1), teams::kBlue},   // 1
      {tally("Ben", 2, 0, 0, 2), teams::kRed},    // -16
      {tally("Bot_1", 6, 3, 2, 0), teams::kBlue}, // 1.5 + 16 = 17
      {tally("Late", 0, 0, 0, 0), kNoTeam},
  };
  // The two numbers are Red's kills, then Blue's. They decide the winner on their own: the draw
  // below passes 4 and 4 with the same members and gets no winner.
  const teams::Result r = teams::rank(members, 2, 3);
  EXPECT_EQ(r.winner, teams::kBlue);
  // The teamless Late comes last even though its 0 beats Ben's -16, because the team is compared
  // before the score.
  EXPECT_EQ(r.board.names, (std::vector<std::string>{"Bot_1", "Ann", "Hal", "Ben", "Late"}));
  EXPECT_EQ(r.teams, (std::vector<int>{teams::kBlue, teams::kBlue, teams::kRed, teams::kRed, kNoTeam}));
  // Each row's own score (not one descending list across the teams).
  EXPECT_EQ(r.board.score, (std::vector<int>{17, 1, 18, -16, 0}));
  EXPECT_EQ(r.board.kills, (std::vector<int>{2, 1, 2, 0, 0}));
  // Whole percentages of hits to shots. Late fired nothing, and 0 of 0 has to come out as 0.
  EXPECT_EQ(r.board.accuracy, (std::vector<int>{50, 50, 50, 0, 0}));
  // A draw lists Red first and names no winner.
  const teams::Result draw = teams::rank(members, 4, 4);
  EXPECT_EQ(draw.winner, kNoTeam);
  EXPECT_EQ(draw.board.names.front(), "Hal");
}

TEST(TeamRules, SpawnMarkersSplitAcrossTheMapsLongerExtent) {
  using engine::Vec3;
  // Spread farther along z: the low-z half is the first team's.
  const std::vector<Vec3> tall{{0, 0, 90}, {5, 0, 10}, {-5, 0, 50}, {3, 0, 60}, {1, 0, 0}};
  // z spans 90 and x only 10, so z decides. The halves are counted, not measured: sorted z is 0,
  // 10, 50, 60, 90, and the odd marker goes to the first team, which puts 50 there although it
  // lies past the midpoint of 45. Results keep the input's order.
  EXPECT_EQ(spawn_sides(tall), (std::vector<int>{2, 1, 1, 2, 1}));
  // A square: along x, ties in the order given.
  const std::vector<Vec3> square{{-20, 0, -20}, {20, 0, -20}, {20, 0, 20}, {-20, 0, 20}};
  // Both extents are 40, and x wins the tie.
  EXPECT_EQ(spawn_sides(square), (std::vector<int>{1, 2, 2, 1}));
  EXPECT_EQ(spawn_sides({{4, 0, 4}}), (std::vector<int>{1}));
  EXPECT_TRUE(spawn_sides({}).empty());
}

TEST(PowerupRules, KindsHaveTheirWordsCaptionsAndDurations) {
  // This round trip also proves the words distinct: if two kinds shared one, at least one of them
  // would come back as the other.
  for (int k = 0; k < powerups::kKinds; ++k) EXPECT_EQ(powerups::kind_named(powerups::word_of(k)), k);
  EXPECT_FALSE(powerups::kind_named("invisibility"));
  EXPECT_EQ(powerups::caption_of(powerups::kSpeed), "Speed boost");
  // A repair has no running time, so 0 is its proper duration and not a missing entry.
  EXPECT_EQ(powerups::seconds_of(powerups::kRepair), 0);
  EXPECT_GT(powerups::seconds_of(powerups::kShield), 0);
}

TEST(MatchModeAdvertisement, APlainMatchSendsTodaysSevenFieldsAndAModeAddsAnEighth) {
  lobby::Advertisement ad{"Arena", 20, "Snowy", 3, 4, 7};
  // With no mode set there is no trailing colon either, so the payload stays at seven fields.
  EXPECT_EQ(lobby::advertisement_payload(ad), "Arena:KVN:20:Snowy:3:4:7");
  ad.mode = {true, true};
  EXPECT_EQ(lobby::advertisement_payload(ad), "Arena:KVN:20:Snowy:3:4:7:TP");
  ad.mode = {false, true};
  EXPECT_EQ(lobby::advertisement_payload(ad), "Arena:KVN:20:Snowy:3:4:7:P");
  foundation::Censor filter;
  // An empty eighth field reads like an absent one, and a match with 0:0 left shows only that it
  // ended, whatever its mode.
  const std::pair<const char*, const char*> captions[] = {
      {"Arena:KVN:20:Snowy:3:4:7", "LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7"},
      {"Arena:KVN:20:Snowy:3:4:7:T", "LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7, Team match"},
      {"Arena:KVN:20:Snowy:3:4:7:TP",
       "LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7, Team match, power-ups"},
      {"Arena:KVN:20:Snowy:3:4:7:", "LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7"},
      {"Arena:KVN:9:Hills:1:0:0:T", "LAN Server: Arena Match Ended"},
  };
  for (const auto& [data, caption] : captions) EXPECT_EQ(lobby::caption_for_advertisement(data, filter).text, caption) << data;
}

}  // namespace

namespace {

TEST(MatchModeListing, TheListServiceCarriesTheModeAndAFreeForAllsJsonIsAsBefore) {
  const std::string token(32, 'a');
  online::Announcement a{{"Arena", "Snowy", 2, 20, -1, "0.1.0"}, 28001, token};
  const std::string plain = online::announcement_json(a);
  // A mode that is off is left out of the JSON, not written as false; the parser below takes a
  // missing key as false.
  EXPECT_EQ(plain.find("team"), std::string::npos);
  EXPECT_EQ(plain.find("powerups"), std::string::npos);
  a.team = true;
  std::string error;
  auto back = online::parse_announcement(online::announcement_json(a), error);
  ASSERT_TRUE(back) << error;
  EXPECT_TRUE(back->team);
  EXPECT_FALSE(back->powerups);
  back = online::parse_announcement(plain, error);
  ASSERT_TRUE(back) << error;
  EXPECT_FALSE(back->team);
  std::string odd = online::announcement_json(a);
  // The 11 is the length of "team":true with its quotes, so this relies on JSON written without
  // spaces; a failed find would make replace throw.
  odd.replace(odd.find("\"team\":true"), 11, "\"team\":\"yes\"");
  EXPECT_FALSE(online::parse_announcement(odd, error));
  EXPECT_EQ(error, "\"team\" must be true or false");

  online::ListedServer listed{{"Arena", "Snowy", 2, 20, -1, "0.1.0"}, "127.0.0.1", 28001};
  listed.powerups = true;
  const online::ListedServer* one[] = {&listed};
  const auto list = online::parse_listing(online::listing_json(one), error);
  ASSERT_TRUE(list && list->size() == 1) << error;
  EXPECT_EQ(list->front(), listed);
}

}  // namespace
