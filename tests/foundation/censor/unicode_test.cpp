// What the word filter assumes about the regular expressions' (RE2's) Unicode tables, checked over every code point:
// the letters of name mode are RE2's \pL, and ASCII letters fold only as expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>


#include "engine/text/regex.h"
#include "foundation/censor/censor_test_data.h"
#include "foundation/censor/utf8.h"

namespace foundation {
namespace {

// Every scalar value, encoded one after another, and where each starts.
struct AllCodePoints {
  std::string text;
  std::vector<std::size_t> offset;
  std::vector<char32_t> code_point;
  AllCodePoints(char32_t from = 0) {
    for (char32_t cp = from; cp <= 0x10FFFF; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      offset.push_back(text.size());
      code_point.push_back(cp);
      text += testing::encode_utf8(cp);
    }
  }
  // The code points inside every match of `re`.
  std::vector<char32_t> matching(const engine::Regex& re) const {
    std::vector<char32_t> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const auto m = re.find(text, pos);
      if (!m) break;
      std::size_t begin = m->begin, end = m->end();
      for (auto it = std::lower_bound(offset.begin(), offset.end(), begin); it != offset.end() && *it < end; ++it)
        out.push_back(code_point[static_cast<std::size_t>(it - offset.begin())]);
      pos = std::max(end, pos + 1);
    }
    return out;
  }
};

TEST(CensorUnicode, LetterTableMatchesRe2) {
  AllCodePoints all;
  std::vector<bool> re2_letter(0x110000, false);
  for (char32_t cp : all.matching(engine::Regex("\\pL+"))) re2_letter[cp] = true;
  int wrong = 0;
  for (char32_t cp : all.code_point)
    if (censor_detail::is_letter(cp) != re2_letter[cp] && ++wrong < 10)
      ADD_FAILURE() << "U+" << std::hex << unsigned(cp) << ": regenerate unicode_letter_ranges.inc";
  EXPECT_EQ(wrong, 0);
}

// The filter searches ASCII entries itself in texts without these two characters.
TEST(CensorUnicode, AsciiLettersFoldAsExpected) {
  AllCodePoints non_ascii(0x80);
  const engine::RegexOptions o{.case_insensitive = true};
  std::map<char32_t, char> folds;
  for (char32_t cp : non_ascii.matching(engine::Regex("[a-z]+", o)))
    for (char c = 'a'; c <= 'z'; ++c)
      if (engine::Regex(std::string(1, c), o).full_match(testing::encode_utf8(cp))) folds[cp] = c;
  EXPECT_EQ(folds, (std::map<char32_t, char>{{0x017F, 's'}, {0x212A, 'k'}}));
}

}  // namespace
}  // namespace foundation
