// The engine's regular expressions: what the word filter and other callers rely on.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/text/regex.h"

namespace engine {
namespace {

// Offsets and lengths count bytes, not characters; an empty expected value means that nothing may
// match.
struct FindCase {
  const char* pattern;
  bool case_insensitive;
  std::string text;
  std::size_t from;
  std::optional<std::pair<std::size_t, std::size_t>> expected;  // begin, length
};

TEST(Regex, FindsTheLeftmostMatchFromAnOffset) {
  // In the last two rows an accented letter takes two bytes, so b.d spans 4 bytes from offset 1,
  // and the folded match spans 2 + 1 + 2 = 5. The literal is split before its d because the hex
  // escape would take the d as another digit.
  const std::vector<FindCase> cases = {
      {"tank", false, "a Tank, a tank", 0, std::pair{10u, 4u}},
      {"tank", true, "a Tank, a tank", 0, std::pair{2u, 4u}},
      {"tank", true, "a Tank, a tank", 3, std::pair{10u, 4u}},
      {"tank", true, "no match here", 0, std::nullopt},
      // Assertions see the text before the offset: "cat" at 3 follows a letter.
      {"\\bcat", false, "concat cat", 3, std::pair{7u, 3u}},
      {"^cat", false, "cat cat", 1, std::nullopt},
      // An empty match is a match, where it starts.
      {"x*", false, "abc", 1, std::pair{1u, 0u}},
      {"x*", false, "abc", 3, std::pair{3u, 0u}},
      {"x*", false, "abc", 4, std::nullopt},  // past the end
      // UTF-8: one character of two bytes; folding beyond ASCII.
      {"b.d", false, "ab\xC3\xA9" "d", 0, std::pair{1u, 4u}},
      {"\xC3\xA9t\xC3\xA9", true, "L'\xC3\x89T\xC3\x89", 0, std::pair{2u, 5u}},
  };
  for (const auto& c : cases) {
    const Regex re(c.pattern, {.case_insensitive = c.case_insensitive});
    ASSERT_TRUE(re.ok()) << c.pattern << ": " << re.error();
    const auto m = re.find(c.text, c.from);
    if (!c.expected) {
      EXPECT_FALSE(m) << c.pattern << " in \"" << c.text << "\" from " << c.from;
      continue;
    }
    // Fatal, because m is dereferenced next.
    ASSERT_TRUE(m) << c.pattern << " in \"" << c.text << "\" from " << c.from;
    EXPECT_EQ(std::pair(m->begin, m->length), *c.expected) << c.pattern << " in \"" << c.text << "\"";
  }
}

TEST(Regex, ContainsAndFullMatch) {
  const Regex digits("[0-9]+");
  EXPECT_TRUE(digits.contains("Tank123"));
  EXPECT_FALSE(digits.contains("Tank"));
  EXPECT_TRUE(digits.full_match("123"));
  EXPECT_FALSE(digits.full_match("Tank123"));
  EXPECT_EQ(digits.pattern(), "[0-9]+");
}

TEST(Regex, AnInvalidPatternSaysWhyAndMatchesNothing) {
  // An unclosed group, an unclosed class, a repeat whose minimum exceeds its maximum, and an
  // unfinished group name.
  for (const char* bad : {"(", "[a-", "a{2,1}", "(?P<x"}) {
    const Regex re(bad);
    EXPECT_FALSE(re.ok()) << bad;
    EXPECT_FALSE(re.error().empty()) << bad;
    // The text contains the first bad pattern literally, so falling back to a plain search would
    // show up here.
    EXPECT_FALSE(re.find("(((")) << bad;
    EXPECT_FALSE(re.contains("(((")) << bad;
    EXPECT_FALSE(re.full_match("(")) << bad;
  }
}

TEST(RegexSet, NamesEveryMatchingPatternInOrder) {
  RegexSet set({.case_insensitive = true});
  EXPECT_EQ(set.any("x"), RegexSet::Search::Undecided);  // not compiled yet
  EXPECT_EQ(set.add("tank"), 0);
  std::string error;
  // A rejected pattern uses up no index: the next accepted one still gets 1.
  EXPECT_EQ(set.add("(", &error), -1);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(set.add("sh.ll"), 1);
  EXPECT_EQ(set.add("^cog$"), 2);
  ASSERT_TRUE(set.compile());
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(set.add("late"), -1);  // the set is fixed once compiled

  // Starts with a stale entry to show that matching replaces the contents rather than appending.
  std::vector<int> hits{7};
  EXPECT_TRUE(set.matching("A SHELL hit the tank", hits));
  // Indexes come in the order of adding, not of the text, where SHELL stands before tank.
  EXPECT_EQ(hits, (std::vector<int>{0, 1}));
  EXPECT_EQ(set.any("A SHELL"), RegexSet::Search::Match);
  EXPECT_TRUE(set.matching("Cog", hits));
  EXPECT_EQ(hits, std::vector<int>{2});
  // True says the search was carried out, not that something matched; hits tells that.
  EXPECT_TRUE(set.matching("a cog", hits));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(set.any("a cog"), RegexSet::Search::NoMatch);
}

TEST(RegexSet, AnEmptySetMatchesNothing) {
  RegexSet set;
  ASSERT_TRUE(set.compile());
  std::vector<int> hits{1};
  EXPECT_TRUE(set.matching("anything", hits));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(set.any("anything"), RegexSet::Search::NoMatch);
}

TEST(RegexSet, ASetTooLargeForItsMemoryIsUndecided) {
  RegexSet set({.max_memory = 4 << 10});
  // Two hundred patterns with counted repeats need more than the 4096 bytes allowed.
  for (int i = 0; i < 200; ++i) set.add("w" + std::to_string(i) + "[a-z]{20}[0-9]{5,30}");
  EXPECT_FALSE(set.compile());
  std::vector<int> hits{1};
  // This text fits pattern 1, with w1, 20 letters and 5 digits, so the empty result comes from the
  // failed compile, which is reported as false rather than as no match.
  EXPECT_FALSE(set.matching("w1abcdefghijklmnopqrst12345", hits));
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(set.any("w1"), RegexSet::Search::Undecided);
}

}  // namespace
}  // namespace engine
