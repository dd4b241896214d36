/*
 * Decodes UTF-8 and classifies code points for the word filter. The decoder reports a bad sequence
 * as length 0; counting goes through char_length, which turns that 0 into one byte, so a walk over
 * malformed text still moves forward.
 */
#include "foundation/censor/utf8.h"

#include <algorithm>
#include <iterator>

namespace foundation::censor_detail {

namespace {

struct Range {
  char32_t first, last;
};

// is_letter bisects this table, so its ranges must stay ascending and must not overlap.
constexpr Range kLetters[] = {
#include "foundation/censor/unicode_letter_ranges.inc"
};

}  // namespace

// Needs i < s.size(): the lead byte is read before any length check.
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const std::size_t left = s.size() - i;
  const unsigned c0 = b(i);
  if (c0 < 0x80) {
    cp = c0;
    return 1;
  }
  const auto cont = [&](std::size_t k) { return (b(k) & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (left < 2 || !cont(i + 1)) return 0;
    cp = (char32_t(c0 & 0x1F) << 6) | (b(i + 1) & 0x3F);
    return 2;
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (left < 3 || !cont(i + 1) || !cont(i + 2)) return 0;
    cp = (char32_t(c0 & 0x0F) << 12) | (char32_t(b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
    // Refuses overlong forms and surrogates: E0 9F BF gives 0x7FF, which fits in two bytes.
    if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return 3;
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (left < 4 || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return 0;
    cp = (char32_t(c0 & 0x07) << 18) | (char32_t(b(i + 1) & 0x3F) << 12) |
         (char32_t(b(i + 2) & 0x3F) << 6) | (b(i + 3) & 0x3F);
    if (cp < 0x10000 || cp > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

std::size_t count_chars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) {
    if (static_cast<unsigned char>(s[i]) < 0x80)
      ++i;
    else
      i += char_length(s, i);
  }
  return n;
}

bool is_letter(char32_t cp) {
  if (cp < 0x80) return (cp | 0x20) >= 'a' && (cp | 0x20) <= 'z';
  const auto* end = std::end(kLetters);
  // Finds the first range starting after cp; only the range before it can hold cp.
  const auto* it = std::upper_bound(std::begin(kLetters), end, cp,
                                    [](char32_t v, const Range& r) { return v < r.first; });
  return it != std::begin(kLetters) && cp <= std::prev(it)->last;
}

}  // namespace foundation::censor_detail
