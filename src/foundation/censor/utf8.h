// UTF-8 helpers of the word filter: strict decoding, character counts and the letter test
// that name mode uses (the same letters as RE2's \pL).
#pragma once

#include <cstddef>
#include <string_view>

namespace foundation::censor_detail {

// Decodes the character at s[i]: returns its length in bytes (1-4) and sets `cp`, or
// returns 0 when s[i] does not start a valid sequence (overlong forms, surrogates and
// values above U+10FFFF are invalid).
std::size_t decode_utf8(std::string_view s, std::size_t i, char32_t& cp);

// Characters in `s`: code points, with each byte outside a valid sequence counted as one.
std::size_t count_chars(std::string_view s);

// Length in bytes of the character at s[i] (1 for an invalid byte).
inline std::size_t char_length(std::string_view s, std::size_t i) {
  char32_t cp;
  std::size_t n = decode_utf8(s, i, cp);
  return n == 0 ? 1 : n;
}

// Whether `cp` is a letter of any script (general category L).
bool is_letter(char32_t cp);

}  // namespace foundation::censor_detail
