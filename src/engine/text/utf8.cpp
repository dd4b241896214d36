/*
 * Converts between UTF-8 bytes and code points without ever reporting failure. The decoder
 * replaces a byte it can't use with U+FFFD and resumes at the next one, and the encoder swaps in
 * the same character for values that aren't Unicode scalars.
 */
#include "engine/text/utf8.h"

namespace engine {

namespace {


bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::u32string decode_utf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int length = 0;
    // min is the smallest value that needs this length, which exposes overlong forms: C0 80
    // decodes to 0, below 0x80.
    char32_t cp = 0, min = 0;
    if ((c & 0xE0) == 0xC0) length = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0) length = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0) length = 4, cp = c & 0x07, min = 0x10000;
    // Length 0 means a stray continuation byte or an impossible lead byte. The second test keeps
    // the reads of s[i + k] inside the input.
    if (length == 0 || i + length > s.size()) {
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k < length; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if (!is_continuation(cc)) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are all broken input.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out.push_back(kReplacementCharacter);
      // Skips one byte rather than the claimed length, so in E2 41 the letter A survives.
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Picks the shortest form: 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace engine
