// The list protocol's texts: announcements taken only whole and sane, the list read back by
// the browser, and the challenge datagrams.
#include <gtest/gtest.h>

#include "online/list_protocol.h"
#include "server_token.h"

namespace online {
namespace {

// The value is raw JSON, so a text must bring its own quotes: "28000" gives a number and
// "\"28000\"" gives a string. A field that is not in the base, such as relayed, is added.
std::string announcement_with(const std::string& field, const std::string& value) {
  std::map<std::string, std::string> f{{"port", "28000"},        {"name", "\"Night Owls\""}, {"map", "\"Hills\""},
                                       {"players", "3"},         {"max_players", "9"},       {"time_left", "125"},
                                       {"version", "\"0.1.0\""}, {"token", "\"" + kToken + "\""}};
  // An empty value takes the field out altogether, which is how the "no port" case is made.
  if (value.empty()) f.erase(field);
  else f[field] = value;
  std::string out = "{";
  // While out holds only the opening brace its size is 1, so the first field gets no comma and
  // each later one does.
  for (const auto& [k, v] : f) out += (out.size() > 1 ? "," : "") + ("\"" + k + "\":" + v);
  return out + "}";
}

TEST(ListProtocolTest, AnnouncementRoundTrips) {
  Announcement a{{"Arena", "Snowy", 2, 20, -1, "0.1.0"}, 28001, kToken, engine::os::Endpoint{{0x7F000002}, 50000}};
  std::string error;
  const auto back = parse_announcement(announcement_json(a), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->port, 28001);
  EXPECT_EQ(back->name, "Arena");
  EXPECT_EQ(back->time_left, -1);
  ASSERT_TRUE(back->relayed);
  EXPECT_EQ(back->relayed->to_string(), "127.0.0.2:50000");
  // The helper's base text must be accepted as it stands; otherwise the cases in the next test
  // could be refused for something other than the field they change.
  EXPECT_TRUE(parse_announcement(announcement_with("players", "3"), error)) << error;
}

TEST(ListProtocolTest, RefusesEveryMalformedOrAbsurdAnnouncement) {
  // Several cases sit just past a limit: port 65536 does not fit 16 bits, and 10 players are one
  // more than the base's max_players of 9. The control character is written as a JSON escape, so
  // it has to be caught after decoding. The 5000 nested brackets must end in an error and not
  // exhaust the stack.
  const std::vector<std::pair<std::string, std::string>> bad{
      {"not JSON", "{\"port\": 28000,"},
      {"an array", "[1, 2]"},
      {"nested", announcement_with("name", "{\"a\": {\"b\": 1}}")},
      {"deeply nested", "{\"x\":" + std::string(5000, '[') + std::string(5000, ']') + "}"},
      {"no port", announcement_with("port", "")},
      {"port as text", announcement_with("port", "\"28000\"")},
      {"port zero", announcement_with("port", "0")},
      {"port too big", announcement_with("port", "65536")},
      {"absurd players", announcement_with("players", "1e300")},
      {"fraction", announcement_with("players", "2.5")},
      {"negative", announcement_with("players", "-1")},
      {"more players than room", announcement_with("players", "10")},
      {"absurd most", announcement_with("max_players", "100000")},
      {"absurd time", announcement_with("time_left", "99999999999")},
      {"long name", announcement_with("name", "\"" + std::string(65, 'a') + "\"")},
      {"control characters", announcement_with("name", "\"a\\u0001b\"")},
      {"odd version", announcement_with("version", "\"0.1.0; rm\"")},
      {"short token", announcement_with("token", "\"abcd\"")},
      {"token not hex", announcement_with("token", "\"" + std::string(32, 'z') + "\"")},
      {"relayed not an endpoint", announcement_with("relayed", "\"127.0.0.1\"")},
      {"relayed to nowhere", announcement_with("relayed", "\"0.0.0.0:80\"")},
  };
  for (const auto& [what, body] : bad) {
    // Declared inside the loop, so that a message left by one case cannot satisfy the check of the
    // next.
    std::string error;
    EXPECT_FALSE(parse_announcement(body, error)) << what;
    EXPECT_FALSE(error.empty()) << what;
  }
}

TEST(ListProtocolTest, TheBrowserReadsTheListAndSkipsInsaneEntries) {
  // The quotes in the name have to be escaped when written and restored when read for the
  // comparison below to hold.
  ListedServer a{{"A \"quoted\" one", "Hills", 1, 9, 30, "0.1.0"}, "127.0.0.2", 28000};
  ListedServer b{{"B", "Snowy", 0, 20, -1, "0.1.0"}, "127.0.0.3", 28001};
  const ListedServer* both[] = {&a, &b};
  std::string error;
  const auto back = parse_listing(listing_json(both), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0], a);
  EXPECT_EQ((*back)[1], b);

  int skipped = 0;
  // One bad entry does not spoil the list. The first is kept, the second has an address that does
  // not parse, and the third has port 1e9, far above 65535, so one is returned and two are counted
  // as skipped.
  const auto mixed = parse_listing(
      R"([{"address":"127.0.0.2","port":28000,"name":"A","map":"Hills","players":1,"max_players":9,"time_left":3,"version":"0.1.0"},
          {"address":"nowhere","port":28000,"name":"B","map":"Hills","players":1,"max_players":9,"time_left":3,"version":"0.1.0"},
          {"address":"127.0.0.3","port":1e9,"name":"C","map":"Hills","players":1,"max_players":9,"time_left":3,"version":"0.1.0"}])",
      error, &skipped);
  ASSERT_TRUE(mixed) << error;
  EXPECT_EQ(mixed->size(), 1u);
  EXPECT_EQ(skipped, 2);
  // Skipping is for entries only. A text that is not an array, or an array holding something other
  // than objects, fails as a whole.
  EXPECT_FALSE(parse_listing("{\"address\":1}", error));
  EXPECT_FALSE(parse_listing("[[1]]", error));
}

TEST(ListProtocolTest, ChallengesAndAnswers) {
  // The nonce is four characters, yet the datagram must be at least as long as an answer carrying
  // the longest token. It therefore holds more than the nonce, and parse_challenge has to return
  // the nonce without the rest.
  const auto challenge = challenge_datagram("00ff");
  EXPECT_EQ(parse_challenge(challenge), "00ff");
  const auto answer = answer_datagram("00ff", kToken);
  // Answering never sends more than was asked, whatever the token's length.
  EXPECT_GE(challenge.size(), answer_datagram("00ff", std::string(kTokenMaxBytes, 'a')).size());
  const auto parsed = parse_answer(answer);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->nonce, "00ff");
  EXPECT_EQ(parsed->token, kToken);
  // The other kind, no prefix, or junk is neither.
  EXPECT_FALSE(parse_challenge(answer));
  // Neither parser may take the other's datagram, or an answer sent back could be read as a new
  // challenge.
  EXPECT_FALSE(parse_answer(challenge));
  const std::string plain = "ironcog-challenge 00ff";
  EXPECT_FALSE(parse_challenge(std::vector<std::uint8_t>(plain.begin(), plain.end())));
  // The parser checks the content as well as the form: a token that is too short, or a nonce with
  // characters outside hex, gives nothing.
  EXPECT_FALSE(parse_answer(answer_datagram("00ff", "short")));
  EXPECT_FALSE(parse_challenge(challenge_datagram("not hex!")));
}

}  // namespace
}  // namespace online
