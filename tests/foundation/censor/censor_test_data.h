// Generated word lists and texts for the word filter's differential test and benchmark:
// deterministic for a seed, built to provoke the hard cases (mixed case, letters of other
// scripts and their case variants, overlapping entries, '.' entries that meet asterisks
// left by earlier entries, punctuation, digits).
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace foundation::testing {

inline std::string encode_utf8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += char(cp);
  } else if (cp < 0x800) {
    s += char(0xC0 | (cp >> 6));
    s += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += char(0xE0 | (cp >> 12));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  } else {
    s += char(0xF0 | (cp >> 18));
    s += char(0x80 | ((cp >> 12) & 0x3F));
    s += char(0x80 | ((cp >> 6) & 0x3F));
    s += char(0x80 | (cp & 0x3F));
  }
  return s;
}

inline std::u32string decode_utf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += static_cast<std::size_t>(n);
  }
  return out;
}

inline std::string encode_utf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) out += encode_utf8(c);
  return out;
}

// SplitMix64: tiny state, so that a generator per text costs nothing.
class TextRng {
 public:
  explicit TextRng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
  bool chance(unsigned percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

 private:
  std::uint64_t state_;
};

// A character in a random one of its case forms (simple case folding orbits, including
// the odd ones: Kelvin sign, long s, sharp s and capital sharp s, final sigma, the
// title-case digraphs, dotted and dotless i, micro sign, Angstrom sign).
inline char32_t random_case_form(TextRng& rng, char32_t c) {
  static constexpr char32_t orbits[][3] = {
      {U'k', U'K', 0x212A},     {U's', U'S', 0x017F},     {0x00DF, 0x1E9E, 0},      {0x03C3, 0x03A3, 0x03C2},
      {0x01C6, 0x01C4, 0x01C5}, {0x00E9, 0x00C9, 0},      {0x0434, 0x0414, 0},      {0x0441, 0x0421, 0},
      {0x0443, 0x0423, 0},      {0x043A, 0x041A, 0},      {0x0430, 0x0410, 0},      {0xFF46, 0xFF26, 0},
      {0x00F1, 0x00D1, 0},      {0x00F8, 0x00D8, 0},      {0x00E6, 0x00C6, 0},      {0x00B5, 0x03BC, 0x039C},
      {0x03B1, 0x0391, 0},      {0x00E5, 0x00C5, 0x212B}, {0x01F3, 0x01F1, 0x01F2}, {0x0101, 0x0100, 0},
  };
  for (const auto& o : orbits)
    for (char32_t m : o)
      if (m == c && m != 0) {
        std::size_t n = o[2] ? 3 : 2;
        return o[rng.below(n)];
      }
  if (c >= U'a' && c <= U'z') return rng.chance(50) ? c : char32_t(c - 32);
  if (c >= U'A' && c <= U'Z') return rng.chance(50) ? c : char32_t(c + 32);
  return c;
}

inline std::u32string random_case(TextRng& rng, std::u32string s, unsigned percent) {
  if (percent == 0) return s;
  for (char32_t& c : s)
    if (rng.chance(percent)) c = random_case_form(rng, c);
  return s;
}

// Lower-case letters that words are made of; a few from other scripts.
inline const std::vector<char32_t>& word_letters() {
  static const std::vector<char32_t> v = [] {
    std::vector<char32_t> l;
    for (char32_t c = U'a'; c <= U'z'; ++c) l.push_back(c);
    for (char32_t c : {U'a', U'e', U'i', U'o', U'u', U'k', U's', U'k', U's'}) l.push_back(c);
    for (char32_t c : {0x00DF, 0x03C3, 0x03C2, 0x01C6, 0x00E9, 0x0434, 0x0441, 0x00B5, 0x00E5, 0x0131})
      l.push_back(c);
    return l;
  }();
  return v;
}

inline std::string random_word(TextRng& rng, std::size_t min_len, std::size_t max_len, bool ascii_only = false) {
  std::size_t n = min_len + rng.below(max_len - min_len + 1);
  std::u32string w;
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = rng.pick(word_letters());
    if (ascii_only || rng.chance(70)) c = U'a' + static_cast<char32_t>(rng.below(26));
    w += c;
  }
  return encode_utf8(w);
}

// An 800-entry list shaped like a full production list: 732 plain lower-case words (some
// with letters of other scripts), 29 with digits, 17 with hyphens, 13 with spaces, 7 with
// full stops, 2 in upper case; 793 distinct (seven plain words appear twice). Many entries
// overlap (one is a prefix, suffix or part of another), and each '.' entry covers a word
// whose middle an earlier entry stars, so the '.' meet those asterisks. `seeds` receives
// words worth putting into texts.
inline std::vector<std::string> generated_word_list(std::uint64_t seed, std::vector<std::string>* seeds = nullptr) {
  TextRng rng(seed);
  std::vector<std::string> plain;
  std::set<std::string> taken;
  auto fresh = [&](std::string w) {
    while (!taken.insert(w).second) w += random_word(rng, 1, 1, true);
    return w;
  };
  while (plain.size() < 732 - 7 - 7) {  // the '.' helpers and the duplicates come later
    std::string w;
    if (!plain.empty() && rng.chance(35)) {
      // Overlap with an earlier word: extend it, cut it, or put it inside another.
      const std::string& base = rng.pick(plain);
      std::u32string b = decode_utf8(base);
      switch (rng.below(4)) {
        case 0: w = base + random_word(rng, 1, 3); break;
        case 1: w = random_word(rng, 1, 3) + base; break;
        case 2: w = encode_utf8(b.substr(0, std::max<std::size_t>(3, b.size() - 1))); break;
        default: w = encode_utf8(b.substr(b.size() > 3 ? 1 : 0)); break;
      }
      if (decode_utf8(w).size() > 12) w = encode_utf8(decode_utf8(w).substr(0, 12));
    } else {
      w = random_word(rng, 3, 10);
    }
    plain.push_back(fresh(w));
  }
  std::vector<std::string> list = plain;
  std::vector<std::string> extra_seeds;
  auto insert_at = [&](std::size_t at, const std::string& e) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), e);
  };
  // '.' entries: an earlier short entry stars the middle of a word, a later '.' entry
  // covers the word with '.' where the asterisks are (and so matches only after).
  for (int k = 0; k < 7; ++k) {
    std::string middle = fresh(random_word(rng, 3, 3, true));
    std::string head = random_word(rng, 1, 4, true), tail = random_word(rng, 1, 4, true);
    std::size_t early = rng.below(300);
    std::size_t late = 400 + rng.below(380);
    insert_at(early, middle);  // a plain word too (counted among the 732)
    std::string dotted = head + std::string(decode_utf8(middle).size(), '.') + tail;
    insert_at(late, fresh(dotted));
    extra_seeds.push_back(head + middle + tail);
  }
  for (int k = 0; k < 29; ++k) {
    std::string w = random_word(rng, 3, 8, true);
    w[rng.below(w.size())] = static_cast<char>('0' + rng.below(10));
    insert_at(rng.below(list.size() + 1), fresh(w));
  }
  for (int k = 0; k < 17; ++k) insert_at(rng.below(list.size() + 1), fresh(random_word(rng, 2, 5) + "-" + random_word(rng, 2, 5)));
  for (int k = 0; k < 13; ++k) insert_at(rng.below(list.size() + 1), fresh(random_word(rng, 2, 5) + " " + random_word(rng, 2, 5)));
  for (int k = 0; k < 2; ++k) {
    std::string w = random_word(rng, 3, 6, true);
    for (char& c : w) c = static_cast<char>(c - 32);
    insert_at(rng.below(list.size() + 1), fresh(w));
  }
  // Seven plain words twice: a second copy later in the list.
  for (int k = 0; k < 7; ++k) {
    std::size_t from = rng.below(list.size() / 2);
    while (list[from].find_first_of(".- ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string::npos) ++from;
    std::string copy = list[from];
    insert_at(from + 1 + rng.below(list.size() - from), copy);
  }
  if (seeds) {
    *seeds = list;
    seeds->insert(seeds->end(), extra_seeds.begin(), extra_seeds.end());
  }
  return list;
}

// Entries that use regular-expression syntax beyond literals and '.': assertions,
// classes, repetition, alternation, literal asterisks, empty matches, a newline (which '.'
// does not match, so starring it lets a later '.' entry match), case-folding letters -
// and three that are not valid patterns.
inline std::vector<std::string> regex_word_list(std::vector<std::string>* seeds = nullptr) {
  std::vector<std::string> list = {
      "\n",     "zq",        "\\bass",   "[^a-z ]ho", "x+y",    "(?:ab|cd)e", "^foo",     "bar$",
      "o{2,}",  "a.b",       "\\*\\*q",  "[*]k",      "k\\W",   "é.",         "\\pL\\d",  "ß",
      "σ",      "ǆ",         "stra.e",   "",          "u*",     "^$",         "(",        "[a",
      "a**",    "\\bq",      "q\\b",     "w.w",       "kk",     "s.s",        "ſ",        "K",
      "hell",   "he.l",      "\\d\\d",   "[[:punct:]]x", "ab",  "xa.",        "..z",      "\\Bm",
  };
  if (seeds)
    *seeds = {"ass", "bass", "class", "who", "_ho", "xxy", "abe", "cde", "foo", "bar",
              "booo", "a\nb", "**q", "*k", "k!", "éa", "x1", "straße", "STRASSE", "ǅ",
              "foobar", "q", "wxw", "kkk", "sss", "hello", "shell", "12", "!x", "xab", "abz", "mmm"};
  return list;
}

// A text for the differential test: pieces of seeds (whole, cut, overlapping, in random
// case), asterisks, punctuation, digits, spaces, letters and non-letters of other scripts,
// and, with `stray_bytes`, bytes that are not valid UTF-8.
inline std::string adversarial_text(TextRng& rng, const std::vector<std::string>& seeds,
                                    const std::vector<std::string>& fixed_words, bool stray_bytes = false) {
  static const std::vector<char32_t> other = {
      0x00E9, 0x00C9, 0x00DF, 0x1E9E, 0x017F, 0x212A, 0x0131, 0x0130, 0x03C3, 0x03C2, 0x03A3,
      0x0434, 0x0414, 0x01C5, 0x01C6, 0xFF46, 0xFF26, 0x4E2D, 0x0627, 0x00F1, 0x00B5, 0x212B,
      0x0301, 0x0663, 0x1F600, 0x00A0, 0x2014, 0xFF13, 0x3000, 0x200B, 0x00AA, 0x02B0, 0x05D0};
  static const std::string punct = ",.!?*-_ '\"()[]{}:;/\\#@$%^&+=<>|~`";
  std::size_t pieces = rng.below(9);
  std::u32string t;
  std::vector<std::pair<std::size_t, char>> strays;  // (position, byte)
  for (std::size_t p = 0; p < pieces; ++p) {
    if (stray_bytes && rng.chance(4)) strays.emplace_back(t.size(), "\x80\xBF\xC3\xE2\xF0\xFF"[rng.below(6)]);
    switch (rng.below(12)) {
      case 0: case 1: case 2: {  // a seed, in random case, '.' filled in
        std::u32string s = decode_utf8(rng.pick(seeds));
        for (char32_t& c : s)
          if (c == U'.') c = rng.chance(50) ? U'*' : U'a' + static_cast<char32_t>(rng.below(26));
        t += random_case(rng, s, rng.chance(50) ? 50 : 5);
        break;
      }
      case 3: {  // part of a seed
        std::u32string s = decode_utf8(rng.pick(seeds));
        std::size_t from = rng.below(s.size() + 1);
        t += random_case(rng, s.substr(from, rng.below(s.size() - from + 1)), 30);
        break;
      }
      case 4: {  // two seeds overlapping
        std::u32string a = decode_utf8(rng.pick(seeds)), b = decode_utf8(rng.pick(seeds));
        std::size_t cut = a.empty() ? 0 : rng.below(std::min(a.size(), b.size()) + 1);
        t += random_case(rng, a + b.substr(std::min(cut, b.size())), 20);
        break;
      }
      case 5: t += std::u32string(1 + rng.below(4), U'*'); break;
      case 6: for (std::size_t k = rng.below(4); k-- > 0;) t += char32_t(punct[rng.below(punct.size())]); break;
      case 7: for (std::size_t k = 1 + rng.below(3); k-- > 0;) t += U'0' + static_cast<char32_t>(rng.below(10)); break;
      case 8: t += rng.chance(80) ? U' ' : (rng.chance(50) ? U'\n' : U'\t'); break;
      case 9: for (std::size_t k = 1 + rng.below(3); k-- > 0;) t += rng.pick(other); break;
      case 10: t += decode_utf8(random_word(rng, 1, 6)); break;
      default:
        if (!fixed_words.empty()) t += random_case(rng, decode_utf8(rng.pick(fixed_words)), rng.chance(70) ? 0 : 40);
        break;
    }
  }
  if (strays.empty()) return encode_utf8(t);
  std::string out;
  std::size_t k = 0;
  for (std::size_t i = 0; i <= t.size(); ++i) {
    for (; k < strays.size() && strays[k].first == i; ++k) out += strays[k].second;
    if (i < t.size()) out += encode_utf8(t[i]);
  }
  return out;
}

}  // namespace foundation::testing
