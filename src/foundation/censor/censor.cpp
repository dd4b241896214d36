#include "foundation/censor/censor.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <list>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "engine/log/log.h"
#include "engine/install/asset_folder.h"
#include "engine/text/regex.h"
#include "foundation/censor/utf8.h"

namespace foundation {

using censor_detail::char_length;
using censor_detail::count_chars;

// How the pattern pass stays exact while running only the entries that can match
//
// A regex set over all patterns screens the text once and names the entries that match it.
// An entry that does not match the current text leaves it unchanged, so skipping it is
// exact - as long as the screen still describes the current text. The text changes only
// where an entry stars a match, and that can make a later entry match that did not match
// before. Which entries that can happen to:
//
// - A literal entry (no metacharacter at all) never: nothing in it matches '*', and it has
//   no assertion, so any match of it in the new text lies in a stretch without new '*',
//   unchanged from the old text, where it matched already and was screened in.
// - An entry of literals and '.' only when a starred character is one that '.' does not
//   match: at each '.' the old text held some character, which '.' matched too unless it
//   was a newline or a byte outside valid UTF-8. So if the text at the start of the pass
//   has neither, and no entry can star part of a character (only \C can), such entries
//   need no second look either. Otherwise they count as general.
// - A general entry (any other syntax: classes, assertions, escapes, ...) may.
//
// So after each change, a second, small set of only the entries that may gain a match
// (usually none: the shipped list has no general entry) screens the new text again and
// replaces their candidates. Candidates are run in list order on the current text with
// the very same replacement as the plain pass, so the result is the plain pass's result.
struct CensorList::Impl {
  enum class Kind { Literal, DotLiteral, General };

  struct Pattern {
    engine::Regex re;
    Kind kind = Kind::General;
    bool screened = false;     // in the sets; an unscreened pattern is always a candidate
    bool ascii_literal = false;
    std::string ascii_folded;  // an ASCII literal in lower case, searched by hand
    std::vector<int> entries;  // entry indices using this pattern, ascending
  };

  // A set of patterns; `failed` if it could not be compiled or a match ran out of memory.
  struct Screen {
    std::unique_ptr<engine::RegexSet> set;
    std::vector<int> set_pattern;  // set index -> pattern
    bool failed = false;
  };

  std::vector<std::string> entries;
  std::vector<std::string> fixed;
  std::vector<int> entry_pattern;  // entry -> pattern, -1 for a skipped entry
  std::vector<Pattern> patterns;   // distinct valid patterns
  std::size_t skipped = 0;
  bool byte_patterns = false;      // some entry uses \C

  Screen all;                      // every screened pattern
  // What is screened again after a change: general patterns only, or general and
  // dot-literal ones (for texts with a newline or invalid UTF-8).
  Screen general, general_and_dot;
  std::vector<int> unscreened_entries;               // ascending
  std::vector<int> general_entries, general_and_dot_entries;  // ascending, with unscreened
  int last_general_entry = -1, last_general_and_dot_entry = -1;

  bool replace_all(const engine::Regex& re, std::string& text) const;
  bool apply(const Pattern& p, std::string& text, bool literal_ok) const;
  void apply_all(std::string& text) const;
  // Fills `hits` with the patterns of `screen` that match `text`; false if undecided.
  bool screen(const Screen& screen, std::string_view text, std::vector<int>& hits) const;
};

namespace {

constexpr engine::RegexOptions kPatternOptions{.case_insensitive = true};
// Room for the cache of an 800-entry set (it is reset when full).
constexpr engine::RegexOptions kSetOptions{.case_insensitive = true, .max_memory = 16 << 20};

CensorList::Impl::Kind kind_of(const std::string& pattern) {
  using Kind = CensorList::Impl::Kind;
  if (pattern.find_first_of("\\.+*?()|[]{}^$") == std::string::npos) return Kind::Literal;
  if (pattern.find_first_of("\\+*?()|[]{}^$") == std::string::npos) return Kind::DotLiteral;
  return Kind::General;
}

bool valid_utf8_without_newline(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = censor_detail::decode_utf8(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Under the regular expressions' case folding an ASCII letter matches its other case and,
// for 'k' and 's', one character more each: U+212A KELVIN SIGN and U+017F LATIN SMALL LETTER
// LONG S (the test AsciiLettersFoldAsExpected holds RE2 to that). In a text without those
// two, an ASCII literal matches exactly where its bytes match ignoring ASCII case, since all
// bytes of other characters are >= 0x80.
bool has_non_ascii_fold(std::string_view text) {
  return text.find("\xE2\x84\xAA") != std::string_view::npos || text.find("\xC5\xBF") != std::string_view::npos;
}

constexpr unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Stars every match of the lower-case ASCII literal `lit`, left to right without overlap.
// In place: a literal has no assertions, and the search goes on after each match.
bool replace_ascii_literal(const std::string& lit, std::string& text) {
  const std::size_t m = lit.size(), n = text.size();
  if (m == 0 || m > n) return false;
  const unsigned char first = static_cast<unsigned char>(lit[0]);
  bool changed = false;
  for (std::size_t i = 0; i + m <= n;) {
    if (ascii_lower(static_cast<unsigned char>(text[i])) != first) {
      ++i;
      continue;
    }
    std::size_t j = 1;
    while (j < m && ascii_lower(static_cast<unsigned char>(text[i + j])) == static_cast<unsigned char>(lit[j])) ++j;
    if (j < m) {
      ++i;
      continue;
    }
    std::fill_n(text.begin() + static_cast<std::ptrdiff_t>(i), m, '*');
    changed = true;
    i += m;
  }
  return changed;
}

// Scratch space of the passes, kept per thread so that a call allocates next to nothing.
struct Scratch {
  std::vector<int> hits, plain, watched;
  std::string buffer;  // the next version of the text; swapped with it
};
Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

void compile_screen(CensorList::Impl::Screen& screen, const std::vector<CensorList::Impl::Pattern>& patterns,
                    const std::vector<int>& members) {
  if (members.empty()) return;  // nothing to screen: no set, no hits
  screen.set = std::make_unique<engine::RegexSet>(kSetOptions);
  for (int p : members) {
    if (screen.set->add(patterns[static_cast<std::size_t>(p)].re.pattern()) < 0) {
      screen.failed = true;  // cannot happen for a pattern that the all-set took; be safe
      return;
    }
    screen.set_pattern.push_back(p);
  }
  if (!screen.set->compile()) screen.failed = true;
}

constexpr const char* kWordsFile = "text/censored_words.txt";
constexpr const char* kFixedFile = "text/censored_fixed_words.txt";

std::vector<std::string> read_or_log(const std::filesystem::path& path) {
  std::vector<std::string> out;
  if (!CensorList::read_list_file(path, out)) engine::log_error("Word list not found: " + path.string());
  return out;
}

}  // namespace

bool CensorList::Impl::replace_all(const engine::Regex& re, std::string& text) const {
  // All matches are found on the unchanged text (so assertions see the original
  // neighbours), left to right without overlap; an empty match stars nothing and the
  // search goes on one character later.
  std::string& out = scratch().buffer;
  std::size_t pos = 0, copied = 0;
  bool changed = false;
  while (pos <= text.size()) {
    const std::optional<engine::RegexMatch> m = re.find(text, pos);
    if (!m) break;
    const std::size_t start = m->begin;
    if (m->empty()) {
      if (start >= text.size()) break;
      pos = start + char_length(text, start);
      continue;
    }
    if (!changed) {
      out.clear();
      changed = true;
    }
    out.append(text, copied, start - copied);
    out.append(count_chars(std::string_view(text).substr(start, m->length)), '*');
    copied = pos = m->end();
  }
  if (!changed) return false;
  out.append(text, copied, std::string::npos);
  text.swap(out);
  return true;
}

bool CensorList::Impl::apply(const Pattern& p, std::string& text, bool literal_ok) const {
  if (p.ascii_literal && literal_ok) return replace_ascii_literal(p.ascii_folded, text);
  return replace_all(p.re, text);
}

void CensorList::Impl::apply_all(std::string& text) const {
  const bool literal_ok = !has_non_ascii_fold(text);
  for (int p : entry_pattern)
    if (p >= 0) apply(patterns[static_cast<std::size_t>(p)], text, literal_ok);
}

bool CensorList::Impl::screen(const Screen& s, std::string_view text, std::vector<int>& hits) const {
  hits.clear();
  if (s.failed) return false;
  if (!s.set) return true;
  // Most texts match nothing: a yes-or-no search stops early and needs no match list.
  switch (s.set->any(text)) {
    case engine::RegexSet::Search::NoMatch: return true;
    case engine::RegexSet::Search::Undecided: return false;
    case engine::RegexSet::Search::Match: break;
  }
  if (!s.set->matching(text, hits)) return false;
  for (int& h : hits) h = s.set_pattern[static_cast<std::size_t>(h)];
  return true;
}

CensorList::CensorList(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CensorList::~CensorList() = default;

const std::vector<std::string>& CensorList::entries() const { return impl_->entries; }
const std::vector<std::string>& CensorList::fixed_words() const { return impl_->fixed; }
std::size_t CensorList::skipped_entries() const { return impl_->skipped; }

std::shared_ptr<const CensorList> CensorList::compile(std::vector<std::string> entries,
                                                      std::vector<std::string> fixed_words) {
  using Kind = Impl::Kind;
  auto impl = std::make_unique<Impl>();
  Impl& d = *impl;
  d.entries = std::move(entries);
  for (auto& w : fixed_words)
    if (!w.empty()) d.fixed.push_back(std::move(w));

  std::unordered_map<std::string, int> by_text;
  d.entry_pattern.assign(d.entries.size(), -1);
  for (std::size_t i = 0; i < d.entries.size(); ++i) {
    const std::string& entry = d.entries[i];
    auto found = by_text.find(entry);
    if (found == by_text.end()) {
      engine::Regex re(entry, kPatternOptions);
      if (!re.ok()) {
        ++d.skipped;
        engine::log_error("Word list entry " + std::to_string(i + 1) + " is not a valid pattern and is skipped: \"" +
                          entry + "\" (" + re.error() + ")");
        continue;
      }
      Impl::Pattern p{.re = std::move(re)};
      p.kind = kind_of(entry);
      p.ascii_literal = p.kind == Kind::Literal && !entry.empty() &&
                        std::all_of(entry.begin(), entry.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
      if (p.ascii_literal)
        for (char c : entry) p.ascii_folded += static_cast<char>(ascii_lower(static_cast<unsigned char>(c)));
      if (entry.find("\\C") != std::string::npos) d.byte_patterns = true;
      found = by_text.emplace(entry, static_cast<int>(d.patterns.size())).first;
      d.patterns.push_back(std::move(p));
    }
    d.entry_pattern[i] = found->second;
    d.patterns[static_cast<std::size_t>(found->second)].entries.push_back(static_cast<int>(i));
  }

  // The all-set; a pattern that it refuses (none should: it parsed alone) is run on
  // every call instead, like a general one.
  d.all.set = std::make_unique<engine::RegexSet>(kSetOptions);
  std::vector<int> general, general_and_dot;
  for (std::size_t p = 0; p < d.patterns.size(); ++p) {
    auto& pattern = d.patterns[p];
    pattern.screened = d.all.set->add(pattern.re.pattern()) >= 0;
    if (!pattern.screened) {
      pattern.kind = Kind::General;
      d.unscreened_entries.insert(d.unscreened_entries.end(), pattern.entries.begin(), pattern.entries.end());
      continue;
    }
    d.all.set_pattern.push_back(static_cast<int>(p));
    if (pattern.kind == Kind::General) general.push_back(static_cast<int>(p));
    if (pattern.kind != Kind::Literal) general_and_dot.push_back(static_cast<int>(p));
  }
  if (d.all.set_pattern.empty())
    d.all.set.reset();
  else if (!d.all.set->compile())
    d.all.failed = true;
  compile_screen(d.general, d.patterns, general);
  compile_screen(d.general_and_dot, d.patterns, general_and_dot);

  for (const auto& pattern : d.patterns) {
    if (pattern.kind == Kind::General)
      d.general_entries.insert(d.general_entries.end(), pattern.entries.begin(), pattern.entries.end());
    if (pattern.kind != Kind::Literal)
      d.general_and_dot_entries.insert(d.general_and_dot_entries.end(), pattern.entries.begin(), pattern.entries.end());
  }
  std::sort(d.unscreened_entries.begin(), d.unscreened_entries.end());
  std::sort(d.general_entries.begin(), d.general_entries.end());
  std::sort(d.general_and_dot_entries.begin(), d.general_and_dot_entries.end());
  if (!d.general_entries.empty()) d.last_general_entry = d.general_entries.back();
  if (!d.general_and_dot_entries.empty()) d.last_general_and_dot_entry = d.general_and_dot_entries.back();
  return std::shared_ptr<const CensorList>(new CensorList(std::move(impl)));
}

void CensorList::pattern_pass(std::string& text) const {
  using Kind = Impl::Kind;
  const Impl& d = *impl_;
  // An empty text can only give empty matches, which star nothing.
  if (d.patterns.empty() || text.empty()) return;
  Scratch& s = scratch();
  if (!d.screen(d.all, text, s.hits)) {
    d.apply_all(text);  // the set could not decide: run every entry
    return;
  }

  // Which entries may gain a match when the text changes (see the top of this file).
  const bool simple = !d.byte_patterns && valid_utf8_without_newline(text);
  const Impl::Screen& rescreen = simple ? d.general : d.general_and_dot;
  const std::vector<int>& rescreen_entries = simple ? d.general_entries : d.general_and_dot_entries;
  const int last_watched = simple ? d.last_general_entry : d.last_general_and_dot_entry;
  const auto watched = [simple](const Impl::Pattern& p) {
    return p.kind == Kind::General || (!simple && p.kind == Kind::DotLiteral);
  };

  // Candidates: ascending lists without repeats; an entry is in one of them.
  s.plain.clear();
  s.watched.clear();
  for (int p : s.hits) {
    const auto& pattern = d.patterns[static_cast<std::size_t>(p)];
    auto& into = watched(pattern) ? s.watched : s.plain;
    into.insert(into.end(), pattern.entries.begin(), pattern.entries.end());
  }
  s.watched.insert(s.watched.end(), d.unscreened_entries.begin(), d.unscreened_entries.end());
  std::sort(s.plain.begin(), s.plain.end());
  std::sort(s.watched.begin(), s.watched.end());

  // Starring never adds a Kelvin sign or a long s, so this holds for the whole pass.
  const bool literal_ok = !has_non_ascii_fold(text);
  std::size_t a = 0, b = 0;
  while (a < s.plain.size() || b < s.watched.size()) {
    int entry;
    if (b >= s.watched.size() || (a < s.plain.size() && s.plain[a] < s.watched[b]))
      entry = s.plain[a++];
    else
      entry = s.watched[b++];
    const auto& pattern = d.patterns[static_cast<std::size_t>(d.entry_pattern[static_cast<std::size_t>(entry)])];
    if (!d.apply(pattern, text, literal_ok) || entry >= last_watched) continue;

    // The text changed: look again for the watched entries after this one.
    s.watched.clear();
    b = 0;
    if (d.screen(rescreen, text, s.hits)) {
      for (int p : s.hits)
        for (int e : d.patterns[static_cast<std::size_t>(p)].entries)
          if (e > entry) s.watched.push_back(e);
      for (int e : d.unscreened_entries)
        if (e > entry) s.watched.push_back(e);
      std::sort(s.watched.begin(), s.watched.end());
    } else {
      auto from = std::upper_bound(rescreen_entries.begin(), rescreen_entries.end(), entry);
      s.watched.assign(from, rescreen_entries.end());
    }
  }
}

void CensorList::fixed_pass(std::string& text) const {
  for (const std::string& word : impl_->fixed) {
    std::size_t at = text.find(word);
    if (at == std::string::npos) continue;
    std::string& out = scratch().buffer;
    out.clear();
    std::size_t copied = 0;
    while (at != std::string::npos) {
      out.append(text, copied, at - copied);
      out.append("****");
      copied = at + word.size();
      at = text.find(word, copied);
    }
    out.append(text, copied, std::string::npos);
    text.swap(out);
  }
}

std::filesystem::path CensorList::asset_dir() { return engine::default_asset_folder(); }

bool CensorList::read_list_file(const std::filesystem::path& path, std::vector<std::string>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool first = true;
  while (std::getline(in, line)) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    first = false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out.push_back(line);
  }
  return true;
}

std::shared_ptr<const CensorList> CensorList::load(const std::filesystem::path& asset_dir) {
  return compile(read_or_log(asset_dir / kWordsFile), read_or_log(asset_dir / kFixedFile));
}

const std::vector<std::string>& CensorList::built_in_fixed_words() {
  static const std::vector<std::string> words = read_or_log(asset_dir() / kFixedFile);
  return words;
}

std::shared_ptr<const CensorList> CensorList::built_in() {
  static const std::shared_ptr<const CensorList> list =
      compile(read_or_log(asset_dir() / kWordsFile), built_in_fixed_words());
  return list;
}

std::shared_ptr<const CensorList> CensorList::shared(const std::vector<std::string>& entries,
                                                     const std::vector<std::string>& fixed_words) {
  // A few recently used lists stay compiled; the built-in list never leaves (see built_in).
  constexpr std::size_t kCapacity = 8;
  static std::mutex mutex;
  static std::list<std::shared_ptr<const CensorList>> recent;  // most recent first
  std::lock_guard lock(mutex);
  const auto same = [&](const std::shared_ptr<const CensorList>& l) {
    return l->entries() == entries && l->fixed_words() == fixed_words;
  };
  if (auto it = std::find_if(recent.begin(), recent.end(), same); it != recent.end()) {
    if (it != recent.begin()) recent.splice(recent.begin(), recent, it);
    return recent.front();
  }
  recent.push_front(compile(entries, fixed_words));
  if (recent.size() > kCapacity) recent.pop_back();
  return recent.front();
}

// --- Censor ---

Censor::Censor() : list_(CensorList::built_in()) {}

Censor::Censor(const std::vector<std::string>& entries)
    : list_(CensorList::shared(entries, CensorList::built_in_fixed_words())) {}

Censor::Censor(const std::vector<std::string>& entries, const std::vector<std::string>& fixed_words)
    : list_(CensorList::shared(entries, fixed_words)) {}

Censor::Censor(std::shared_ptr<const CensorList> list) : list_(std::move(list)) {
  if (!list_) throw std::invalid_argument("list");
}

std::string Censor::CensorText(std::string_view text, bool symbols) const {
  std::string out = symbols ? std::string(text) : ReduceToName(text);
  list_->pattern_pass(out);
  list_->fixed_pass(out);
  return out;
}

std::string Censor::CensorText(const std::string* text, bool symbols) const {
  if (!text) throw std::invalid_argument("text");
  return CensorText(std::string_view(*text), symbols);
}

std::string Censor::CensorText(const char* text, bool symbols) const {
  if (!text) throw std::invalid_argument("text");
  return CensorText(std::string_view(text), symbols);
}

std::string Censor::CensorText(std::nullptr_t, bool) const { throw std::invalid_argument("text"); }

std::string Censor::StarCensoredMatch(std::string_view match) { return std::string(count_chars(match), '*'); }

std::string Censor::ReduceToName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (c == ' ')
        out += '_';
      else if (c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    char32_t cp;
    const std::size_t n = censor_detail::decode_utf8(text, i, cp);
    if (n == 0) {
      ++i;  // not a character at all, so not a letter
      continue;
    }
    if (censor_detail::is_letter(cp)) out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace foundation
