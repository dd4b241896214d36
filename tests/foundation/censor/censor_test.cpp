// The word filter's behaviour: modes, edge cases, the shipped list, bad input,
// loading and the `ironcog filter` command.
#include "foundation/censor/censor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "engine/log/log.h"
#include "foundation/censor/censor_test_data.h"
#include "foundation/censor/filter_command.h"
#include "foundation/censor/utf8.h"

namespace foundation {
namespace {

std::string stars(std::size_t n) { return std::string(n, '*'); }

// Compiles a list of the test's own entries, so a case doesn't depend on the shipped words.
// `fixed` defaults to empty, which leaves the fixed pass nothing to replace unless a test asks for
// it.
Censor make(std::vector<std::string> entries, std::vector<std::string> fixed = {}) {
  return Censor(CensorList::compile(std::move(entries), std::move(fixed)));
}

// --- The shipped list ---

TEST(CensorShippedList, LoadsWithoutErrors) {
  engine::LogCapture log;
  auto list = CensorList::load(IRONCOG_ASSET_DIR);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty error list.
  EXPECT_TRUE(log.errors().empty()) << log.errors().front();
  EXPECT_EQ(list->skipped_entries(), 0u);
  EXPECT_GE(list->entries().size(), 300u);
  EXPECT_EQ(list->fixed_words().size(), 6u);
}

TEST(CensorShippedList, HasTheShapeThatPart14Describes) {
  auto list = CensorList::load(IRONCOG_ASSET_DIR);
  int digits = 0, hyphens = 0, spaces = 0, stops = 0, upper = 0;
  for (const auto& e : list->entries()) {
    EXPECT_GE(e.size(), 3u) << e;
    EXPECT_LE(e.size(), 13u) << e;
    EXPECT_NE(e.back(), ',') << e;  // our entries match in both modes
    // Adds 0 or 1 per entry: the counters hold how many entries have such a character, not how
    // many characters there are.
    digits += e.find_first_of("0123456789") != std::string::npos;
    hyphens += e.find('-') != std::string::npos;
    spaces += e.find(' ') != std::string::npos;
    stops += e.find('.') != std::string::npos;
    upper += e.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
  }
  EXPECT_GT(digits, 0);
  EXPECT_GT(hyphens, 0);
  EXPECT_GT(spaces, 0);
  EXPECT_GT(stops, 0);
  EXPECT_GT(upper, 0);
  // A pattern entry containing a fixed word would star it in every case, while the fixed pass is
  // meant to take the exact lower-case form only.
  for (const auto& w : list->fixed_words()) {
    for (char c : w) EXPECT_TRUE(c >= 'a' && c <= 'z') << w;
    for (const auto& e : list->entries()) EXPECT_EQ(e.find(w), std::string::npos) << w << " is in the pattern list";
  }
}

TEST(CensorShippedList, EveryEntryStarsItselfWholeInTextMode) {
  Censor censor;
  for (const auto& e : censor.CensoredWords()) {
    std::string text = e;
    // A '.' in an entry stands for any character, so a plain letter is put there to get a text the
    // entry has to match: "a.b" would be tried as "axb".
    for (char& c : text)
      if (c == '.') c = 'x';
    // Entries run in order, so this also fails if an earlier entry stars part of the text and
    // keeps the whole from matching. size() counts bytes but the filter writes one asterisk per
    // character, so the comparison suits ASCII entries only.
    EXPECT_EQ(censor.CensorText(text, true), stars(text.size())) << e;
  }
}

// Entries match inside longer words too, so a short new entry can hit harmless text: "ass" would
// star part of "class", "pass" and "grass". Put words here that a list change must not touch.
TEST(CensorShippedList, LeavesTheGamesOwnWordsAlone) {
  Censor censor;
  for (const char* text :
       {"Tank_Ace", "Player Bot_3", "Bullet Tank_Ace", "Ace eliminated Bot_2", "Hills", "Mountains", "Snowy",
        "Forest", "Desert", "untitled", "Could not connect to server: Timed out", "Duplicate Username",
        "Sorry, that username is already in use on this server.", "shell", "shells", "bolts and cogs", "class",
        "pass", "grass", "assassin", "assist", "hello", "title", "document", "scrape", "therapist", "grape",
        "torpedo", "booby trap", "Pakistan", "sniper", "GG, well played!"}) {
    EXPECT_EQ(censor.CensorText(text, true), text);
  }
}

// --- Edge cases ---

TEST(Censor, EmptyTextStaysEmptyInBothModes) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("", false), "");
  EXPECT_EQ(censor.CensorText("", true), "");
}

// Name mode can leave nothing at all, and returns an empty string rather than an error or a
// placeholder. Tabs and line breaks are dropped, not turned into '_'.
TEST(Censor, NameOfDigitsAndPunctuationBecomesEmpty) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("12345", false), "");
  EXPECT_EQ(censor.CensorText("99!?.,-#()*", false), "");
  EXPECT_EQ(censor.CensorText("\t\n\r42", false), "");
}

TEST(Censor, NameModeExample) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("Tank Ace 99!", false), "Tank_Ace_");
  EXPECT_EQ(censor.CensorText("Tank Ace 99!", true), "Tank Ace 99!");
}

TEST(Censor, NameModeKeepsLettersOfEveryScriptAndUnderscores) {
  EXPECT_EQ(Censor::ReduceToName("Ölfaß 中文 Ωμέγα_x"), "Ölfaß_中文_Ωμέγα_x");
  EXPECT_EQ(Censor::ReduceToName("e\u0301"), "e");             // a combining mark is no letter
  EXPECT_EQ(Censor::ReduceToName("\u0663\uFF13\U0001F600"), "");  // other digits, emoji
  EXPECT_EQ(Censor::ReduceToName("a\u00A0b\u3000c"), "abc");   // only U+0020 becomes '_'
  // The literals are split because a hex escape takes every hex digit that follows: "\xFFb" would
  // be read as one escape. The cut-off lead byte \xC3 must not swallow the 'c' after it, and the
  // three bytes of an encoded surrogate all go.
  EXPECT_EQ(Censor::ReduceToName("a\xFF" "b\xC3" "c\xED\xA0\x80" "d"), "abcd");  // invalid UTF-8
  EXPECT_EQ(Censor::ReduceToName("\u02B0\u00AA\u05D0"), "\u02B0\u00AA\u05D0");  // Lm, Lo
}

TEST(Censor, PatternPassKeepsLengthsInCharacters) {
  Censor censor = make({"straße", "σκατα", "kill", "ab.d"});
  EXPECT_EQ(censor.CensorText("STRAẞE!", true), "******!");  // 8 bytes, 6 characters
  EXPECT_EQ(censor.CensorText("ΣΚΑΤΑ σκατά", true), "***** σκατά");  // accents are other letters
  EXPECT_EQ(censor.CensorText("\u212Aill", true), "****");  // Kelvin sign folds to k
  EXPECT_EQ(censor.CensorText("ab\u4E2Dd", true), "****");  // '.' is one character
  // Holds whether or not an entry matches, but only because this list has no fixed words: the
  // fixed pass writes four asterisks whatever the word's length.
  for (const char* text : {"straße", "xx STRASSE", "σκατα σκατα", "kill ab€d", "éé"}) {
    std::string out = censor.CensorText(text, true);
    EXPECT_EQ(censor_detail::count_chars(out), censor_detail::count_chars(text)) << text;
  }
}

TEST(Censor, FixedPassReplacesExactWordsByFourAsterisks) {
  Censor censor = make({"zzz"}, {"kys", "incel"});
  EXPECT_EQ(censor.CensorText("kys", true), "****");      // longer
  EXPECT_EQ(censor.CensorText("incels", true), "****s");  // shorter, inside a word
  EXPECT_EQ(censor.CensorText("KYS Kys kYs", true), "KYS Kys kYs");  // case-sensitive
  // Neighbouring occurrences are each replaced, so six characters grow to eight.
  EXPECT_EQ(censor.CensorText("kyskys", true), "********");
}

TEST(Censor, BothCasesAreStarredByThePatternPass) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("FUCK fuck FuCk", true), "**** **** ****");
  EXPECT_EQ(censor.CensorText("FUCK", false), "****");
  // The built-in fixed words are not in the pattern list: only their exact forms go.
  EXPECT_EQ(censor.CensorText("stfu STFU Stfu", true), "**** STFU Stfu");
}

TEST(Censor, PunctuationInBothModes) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("shit, fuck! cunt?", true), "****, ****! ****?");
  EXPECT_EQ(censor.CensorText("shit, fuck!", false), "****_****");
  EXPECT_EQ(censor.CensorText("f-u-c-k", true), "*******");  // hyphen entry
  EXPECT_EQ(censor.CensorText("f-u-c-k", false), "****");    // hyphens removed, then "fuck"
  EXPECT_EQ(censor.CensorText("shit head", true), "*********");
  // The space has become '_' before the patterns run, so the entry with a space can't match any
  // more and only the first word is starred.
  EXPECT_EQ(censor.CensorText("shit head", false), "****_head");
  EXPECT_EQ(censor.CensorText("sh1t", true), "****");
  // The digit is removed first, leaving "sht", which no entry matches.
  EXPECT_EQ(censor.CensorText("sh1t", false), "sht");
}

TEST(Censor, ListedWordInsideLongerWordIsStarred) {
  Censor censor;
  EXPECT_EQ(censor.CensorText("Scunthorpe", true), "S****horpe");
}

// The comma is part of the match and gets its own asterisk, hence four for "abc,". Name mode
// removes punctuation before the patterns run, so such an entry has nothing to match there.
TEST(Censor, TrailingCommaEntriesMatchOnlyBeforeACommaAndNeverInNameMode) {
  Censor censor = make({"abc,"});
  EXPECT_EQ(censor.CensorText("abc, abc abc,", true), "**** abc ****");
  EXPECT_EQ(censor.CensorText("abc, abc", false), "abc_abc");
}

TEST(Censor, EntriesApplyInOrderToWhatTheEarlierOnesLeft) {
  // "abc" turns the text into "***d", where "bcd" no longer finds its 'b'. With the order swapped,
  // "bcd" wins and the 'a' is left, so reordering a list changes its results.
  EXPECT_EQ(make({"abc", "bcd"}).CensorText("abcd", true), "***d");
  EXPECT_EQ(make({"bcd", "abc"}).CensorText("abcd", true), "a***");
  // Later entries that match only because of an earlier entry's asterisks.
  EXPECT_EQ(make({"\n", "a.b"}).CensorText("a\nb", true), "***");  // '.' does not match \n
  // In "xq" there is no word boundary before 'q'. Once 'x' is an asterisk, which is no word
  // character, there is one and "\bq" matches.
  EXPECT_EQ(make({"x", "\\bq"}).CensorText("xq", true), "**");
  EXPECT_EQ(make({"b", "a\\*"}).CensorText("ab", true), "**");
  EXPECT_EQ(make({"b", "[^a-z]c"}).CensorText("bc", true), "**");
  // ... and ones that an earlier entry's asterisks stop.
  EXPECT_EQ(make({"b", "abc"}).CensorText("abc", true), "a*c");
  // The asterisk breaks the run of three letters that the second entry needs.
  EXPECT_EQ(make({"x", "[a-z]{3}"}).CensorText("axb", true), "a*b");
  // A duplicate entry runs again and can match the asterisks of its first run.
  EXPECT_EQ(make({".b", ".b"}).CensorText("xbb", true), "***");
}

// If matching went on over the starred text, the first asterisk in "aa" would create a boundary
// before the second 'a', and the result would be "** *".
TEST(Censor, MatchesAreFoundOnTheTextBeforeTheEntryStarsIt) {
  // Like Regex.Replace: "\ba" sees the original neighbours, not the new asterisks.
  EXPECT_EQ(make({"\\ba"}).CensorText("aa a", true), "*a *");
  EXPECT_EQ(make({"a*"}).CensorText("baab", true), "b**b");  // empty matches star nothing
  // The first two entries can match only the empty string. "x?" matches empty beside each 'y' and
  // stars just the 'x'.
  EXPECT_EQ(make({"", "^$", "x?"}).CensorText("yxy", true), "y*y");
}

TEST(Censor, MissingTextIsAnArgumentError) {
  Censor censor;
  const std::string* missing = nullptr;
  const char* missing_chars = nullptr;
  for (bool symbols : {false, true}) {
    // Written out because the message is checked as well as the type. Without the ADD_FAILURE, a
    // call that returns normally would pass unnoticed.
    try {
      censor.CensorText(missing, symbols);
      ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "text");
    }
    EXPECT_THROW(censor.CensorText(missing_chars, symbols), std::invalid_argument);
    EXPECT_THROW(censor.CensorText(nullptr, symbols), std::invalid_argument);
  }
  const std::string present = "fuck";
  EXPECT_EQ(censor.CensorText(&present, true), "****");
}

TEST(Censor, StarCensoredMatchCountsCharacters) {
  EXPECT_EQ(Censor::StarCensoredMatch(""), "");
  EXPECT_EQ(Censor::StarCensoredMatch("abc"), "***");
  EXPECT_EQ(Censor::StarCensoredMatch("straße"), "******");
  EXPECT_EQ(Censor::StarCensoredMatch("\U0001F600x"), "**");
  EXPECT_EQ(Censor::StarCensoredMatch("\xFF\xFE"), "**");  // stray bytes count one each
}

// --- Configured lists ---

TEST(CensorList, InvalidEntryIsLoggedOnceAndSkipped) {
  engine::LogCapture log;
  auto list = CensorList::compile({"(", "abc", "[x", "abc"}, {});
  ASSERT_EQ(log.errors().size(), 2u);
  EXPECT_NE(log.errors()[0].find("\"(\""), std::string::npos) << log.errors()[0];
  EXPECT_NE(log.errors()[1].find("\"[x\""), std::string::npos) << log.errors()[1];
  EXPECT_EQ(list->skipped_entries(), 2u);
  // The list keeps its entries as given, with the two bad ones and the duplicate;
  // skipped_entries() tells how many of them do nothing.
  EXPECT_EQ(list->entries().size(), 4u);
  Censor censor(list);
  // Cleared so that the last check sees only errors logged during use: bad entries are reported
  // when the list is compiled, not again for each text.
  log.clear();
  EXPECT_EQ(censor.CensorText("(abc [x", true), "(*** [x");
  EXPECT_TRUE(log.errors().empty());
}

// A scratch asset folder, deleted with its contents when the object goes out of scope. Create it
// inside a test body, since current_test_info() is null when no test is running; the test's name
// keeps the folders of different tests apart.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("censor_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(path / "text");
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  // The temporary stream closes at the end of the statement, so the file is complete before a load
  // reads it.
  void write(const std::string& name, const std::string& body) const { std::ofstream(path / "text" / name) << body; }
};

TEST(CensorList, LoadsAFolderAndSkipsItsBadEntry) {
  TempDir dir;
  dir.write("censored_words.txt", "# comment\n\nfoo\r\nb(ar\nbaz qux\n");
  dir.write("censored_fixed_words.txt", "zap\n");
  engine::LogCapture log;
  auto list = CensorList::load(dir.path);
  ASSERT_EQ(log.errors().size(), 1u);
  EXPECT_NE(log.errors()[0].find("b(ar"), std::string::npos);
  // Comment and blank lines are dropped and the '\r' of a Windows line end is cut off; the bad
  // entry stays in the list though it is skipped.
  EXPECT_EQ(list->entries(), (std::vector<std::string>{"foo", "b(ar", "baz qux"}));
  // "baz qux" gives seven asterisks because its space counts; "zap" gives four from the fixed
  // pass.
  EXPECT_EQ(Censor(list).CensorText("Foo b(ar baz qux zap", true), "*** b(ar ******* ****");
}

TEST(CensorList, MissingFilesAreLoggedAndReadAsEmpty) {
  TempDir dir;
  engine::LogCapture log;
  // One error for each of the two files. The filter stays usable: reducing a name needs no list.
  auto list = CensorList::load(dir.path / "nowhere");
  EXPECT_EQ(log.errors().size(), 2u);
  EXPECT_TRUE(list->entries().empty());
  EXPECT_EQ(Censor(list).CensorText("a b", false), "a_b");
}

TEST(CensorList, AssetFolderHonoursIronCogAssets) {
  const char* old = std::getenv("IRONCOG_ASSETS");
  // Copied because the setenv calls below may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("IRONCOG_ASSETS", "/some/where", 1);
  EXPECT_EQ(CensorList::asset_dir(), std::filesystem::path("/some/where"));
  ::setenv("IRONCOG_ASSETS", "", 1);
  // An empty variable counts as unset and falls back to the built-in folder.
  EXPECT_EQ(CensorList::asset_dir(), std::filesystem::path(IRONCOG_ASSET_DIR));
  if (old)
    ::setenv("IRONCOG_ASSETS", saved.c_str(), 1);
  else
    ::unsetenv("IRONCOG_ASSETS");
}

// Equal entries must lead to the same list, so that a further Censor need not compile its patterns
// again; one differing entry is enough for a separate list.
TEST(CensorList, InstancesShareOneCompiledList) {
  Censor a, b;
  EXPECT_EQ(a.list(), b.list());
  std::vector<std::string> entries = {"one", "two"};
  Censor c(entries), d(entries);
  EXPECT_EQ(c.list(), d.list());
  // A Censor given only pattern entries still uses the built-in fixed words.
  EXPECT_EQ(c.FixedWords(), a.FixedWords());
  Censor e(std::vector<std::string>{"one", "three"});
  EXPECT_NE(c.list(), e.list());
  EXPECT_EQ(c.CensoredWords(), entries);
}

TEST(CensorList, ConcurrentUseGivesTheSameResults) {
  Censor censor;
  testing::TextRng rng(7);
  std::vector<std::string> seeds = censor.CensoredWords();
  std::vector<std::string> texts, expected;
  for (int i = 0; i < 300; ++i) texts.push_back(testing::adversarial_text(rng, seeds, censor.FixedWords()));
  // The expected results are made on one thread before the others start. Each thread then builds
  // its own Censor, but these share one compiled list, which is what the test puts under load.
  for (const auto& t : texts) expected.push_back(censor.CensorText(t, true));
  std::vector<std::thread> threads;
  // One slot per thread, so counting needs no lock; the slots are read only after every thread is
  // joined.
  std::vector<int> wrong(4, 0);
  for (int k = 0; k < 4; ++k)
    threads.emplace_back([&, k] {
      Censor own;
      for (std::size_t i = 0; i < texts.size(); ++i) wrong[k] += own.CensorText(texts[i], true) != expected[i];
    });
  for (auto& t : threads) t.join();
  for (int w : wrong) EXPECT_EQ(w, 0);
}

// --- ironcog filter ---

struct FilterRun {
  int code;
  std::string out, err;
};
// Runs the command in-process with string streams, so the exit code and both outputs can be
// checked separately.
FilterRun filter(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_filter_command(args, out, err);
  return {code, out.str(), err.str()};
}

TEST(FilterCommand, NameModeByDefault) {
  FilterRun r = filter({"Tank", "Ace", "99!"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Tank_Ace_\n");
  EXPECT_EQ(r.err, "");
}

TEST(FilterCommand, TextModeWithSymbols) {
  FilterRun r = filter({"--symbols", "what", "the", "fuck!", "kys"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "what the ****! ****\n");
}

TEST(FilterCommand, WordsAreJoinedBySingleSpaces) {
  // Spaces inside an argument are kept, and an empty argument still gets its separators: "a  b",
  // "" and "c" join with two spaces before the 'c'.
  EXPECT_EQ(filter({"--symbols", "a  b", "", "c"}).out, "a  b  c\n");
  // One empty argument is a valid, empty text; giving no text argument at all is bad usage.
  EXPECT_EQ(filter({"--symbols", ""}).out, "\n");
}

TEST(FilterCommand, DoubleDashEndsOptions) {
  // After "--" the word is text, and name mode then strips its hyphens.
  EXPECT_EQ(filter({"--", "--symbols"}).out, "symbols\n");
  EXPECT_EQ(filter({"--symbols", "--", "--x"}).out, "--x\n");
  // A single leading hyphen doesn't make an argument an option.
  EXPECT_EQ(filter({"-_-"}).out, "_\n");
}

TEST(FilterCommand, BadUsage) {
  // No arguments, an option without text, an unknown option, and "--" with nothing after it. Each
  // must leave standard output empty, so that a caller reading it doesn't take the usage line for
  // filtered text.
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--symbols"}, {"--bogus", "x"}, {"--"}}) {
    FilterRun r = filter(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: ironcog filter [--symbols] TEXT"), std::string::npos) << r.err;
  }
  // Help that was asked for is a success, so the usage goes to the normal output with code 0.
  FilterRun help = filter({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage:"), std::string::npos);
}

}  // namespace
}  // namespace foundation
