// What the word filter assumes about RE2's Unicode tables, checked over every code point:
// the letters of name mode are RE2's \pL, and ASCII letters fold only as expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <re2/re2.h>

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
  std::vector<char32_t> matching(const RE2& re) const {
    std::vector<char32_t> out;
    re2::StringPiece input(text), m;
    std::size_t pos = 0;
    while (pos < text.size() && re.Match(input, pos, text.size(), RE2::UNANCHORED, &m, 1)) {
      std::size_t begin = static_cast<std::size_t>(m.data() - text.data()), end = begin + m.size();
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
  for (char32_t cp : all.matching(RE2("\\pL+"))) re2_letter[cp] = true;
  int wrong = 0;
  for (char32_t cp : all.code_point)
    if (censor_detail::is_letter(cp) != re2_letter[cp] && ++wrong < 10)
      ADD_FAILURE() << "U+" << std::hex << unsigned(cp) << ": regenerate unicode_letter_ranges.inc";
  EXPECT_EQ(wrong, 0);
}

// The filter searches ASCII entries itself in texts without these two characters.
TEST(CensorUnicode, AsciiLettersFoldAsExpected) {
  AllCodePoints non_ascii(0x80);
  RE2::Options o;
  o.set_case_sensitive(false);
  std::map<char32_t, char> folds;
  for (char32_t cp : non_ascii.matching(RE2("[a-z]+", o)))
    for (char c = 'a'; c <= 'z'; ++c)
      if (RE2::FullMatch(testing::encode_utf8(cp), RE2(std::string(1, c), o))) folds[cp] = c;
  EXPECT_EQ(folds, (std::map<char32_t, char>{{0x017F, 's'}, {0x212A, 'k'}}));
}

}  // namespace
}  // namespace foundation
