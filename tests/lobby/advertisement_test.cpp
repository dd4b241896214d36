// The advertisement's text and the browser captions made from it.
#include <gtest/gtest.h>

#include "foundation/censor/censor.h"
#include "lobby/advertisement.h"
#include "lobby/latency_caption.h"

namespace {

using lobby::EntryLook;

// The advertisement puts the fixed tag KVN second, after the name; the values that follow are the
// player limit, map, players, minutes and seconds, in the order given.
TEST(Advertisement, IsSevenFieldsJoinedByColonsInAscii) {
  EXPECT_EQ(lobby::advertisement_payload({"Arena", 20, "Snowy", 3, 4, 7}), "Arena:KVN:20:Snowy:3:4:7");
  // Characters outside ASCII become one '?' each; no padding of the seconds.
  EXPECT_EQ(lobby::advertisement_payload({"Zo\xC3\xAB_\xE6\x88\xA6", 9, "Hills", 1, 0, 0}), "Zo?_?:KVN:9:Hills:1:0:0");
  // The map is the part between the first and second hyphen, so "10-Desert-Night" loses its number
  // and its suffix; a scene without a hyphen keeps its whole name.
  EXPECT_EQ(lobby::map_name_of_scene("7-Snowy"), "Snowy");
  EXPECT_EQ(lobby::map_name_of_scene("10-Desert-Night"), "Desert");
  EXPECT_EQ(lobby::map_name_of_scene("Lobby"), "Lobby");
  // Decoding works byte by byte: the two bytes of one accented letter give two '?', where building
  // the payload gives one per character.
  EXPECT_EQ(lobby::decode_ascii("Ar\xC3\xA9na"), "Ar??na");
}

TEST(Advertisement, CaptionsForEveryKindOfText) {
  // No word list: the captions as built, before filtering.
  const foundation::Censor filter(std::vector<std::string>{}, std::vector<std::string>{});
  struct Case {
    const char* data;
    const char* caption;
    EntryLook look;
  };
  // The tag is tested before the field count: "Arena:KVN:9" has the right tag but too few fields,
  // so it gets the general caption without a name. A match counts as ended only when minutes and
  // seconds are both zero; 0:12 is still running.
  const Case cases[] = {
      {"Arena:KVN:20:Snowy:3:4:7", "LAN Server: Arena, Map: Snowy, Players: 3/20, Time Remaining: 4:7", EntryLook::Normal},
      {"Arena:KVN:9:Hills:1:0:0", "LAN Server: Arena Match Ended", EntryLook::Ended},
      {"Arena:KVN:9:Hills:1:0:12", "LAN Server: Arena, Map: Hills, Players: 1/9, Time Remaining: 0:12", EntryLook::Normal},
      {"Arena:XYZ:9:Hills:1:3:0", "Outdated client or Server: Arena", EntryLook::Outdated},
      {"HELLO", "Outdated client or Server, try updating your game", EntryLook::Outdated},
      {"Arena:KVN:9", "Outdated client or Server, try updating your game", EntryLook::Outdated},
      {"", "Outdated client or Server, try updating your game", EntryLook::Outdated},
      // A name with ':' shifts the fields, so the tag test fails on the name's second part.
      {"Big:Arena:KVN:20:Snowy:3:4:7", "Outdated client or Server: Big", EntryLook::Outdated},
      // A match without a time limit sends 0:0 the whole match long.
      {"Endless:KVN:25:Forest:12:0:0", "LAN Server: Endless Match Ended", EntryLook::Ended},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    const lobby::EntryCaption caption = lobby::caption_for_advertisement(c.data, filter);
    EXPECT_EQ(caption.text, c.caption);
    EXPECT_EQ(caption.look, c.look);
  }
}

// The filter covers the outdated caption as well as the normal one. "rude:OLD" has just two
// fields, yet its name is still shown, masked.
TEST(Advertisement, CaptionsGoThroughTheWordFilter) {
  const foundation::Censor filter(std::vector<std::string>{"rude"}, std::vector<std::string>{});
  EXPECT_EQ(lobby::caption_for_advertisement("rude:KVN:20:Snowy:3:4:7", filter).text,
            "LAN Server: ****, Map: Snowy, Players: 3/20, Time Remaining: 4:7");
  EXPECT_EQ(lobby::caption_for_advertisement("rude:OLD", filter).text, "Outdated client or Server: ****");
}

// Each caption is fed back in as the input of the next ping, so the old ending has to be replaced,
// not added to.
TEST(LatencyCaption, AlternatesWithoutGrowing) {
  EXPECT_EQ(lobby::online_caption("North-1.example.test"), "North Online Server");
  EXPECT_EQ(lobby::online_caption("localhost"), "localhost Online Server");
  std::string caption = "North Online Server";
  // An empty optional is a ping that failed. Two in a row check that the failure text is not
  // doubled, and the 120 after them that it gives way to a latency again.
  const std::pair<std::optional<int>, const char*> cycles[] = {
      {45, "North Online Server, Latency: 45"},
      {7, "North Online Server, Latency: 7"},
      {std::nullopt, "North Online Server: Cannot Reach!"},
      {std::nullopt, "North Online Server: Cannot Reach!"},
      {120, "North Online Server, Latency: 120"},
      {std::nullopt, "North Online Server: Cannot Reach!"},
  };
  for (const auto& [ms, expected] : cycles) {
    caption = lobby::caption_after_ping(caption, ms);
    EXPECT_EQ(caption, expected);
  }
}

}  // namespace
