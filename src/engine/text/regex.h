// Regular expressions for the engine and the game: compiled patterns with optional case folding,
// and sets of many patterns screened in one pass over a text (what the word filter needs). Matching
// runs in time linear in the text (RE2 behind it, so no back-references); patterns and texts are
// UTF-8. No other unit includes the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct RegexOptions {
  bool case_insensitive = false;
  // What the compiled program and its caches may use, in bytes; 0 keeps the default (8 MB).
  // A set of hundreds of patterns needs more for its cache to stay warm.
  std::int64_t max_memory = 0;
};

// Where a match lies in the searched text, in bytes.
struct RegexMatch {
  std::size_t begin = 0;
  std::size_t length = 0;
  std::size_t end() const { return begin + length; }
  bool empty() const { return length == 0; }
};

// One compiled pattern, immutable and safe to use from several threads.
class Regex {
 public:
  // A pattern that does not parse leaves ok() false, error() saying why, and matches nothing.
  explicit Regex(std::string_view pattern, RegexOptions options = {});
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  bool ok() const;
  const std::string& error() const;
  const std::string& pattern() const;
  const RegexOptions& options() const;

  // The leftmost match that starts at or after `from`, or none. Assertions (^, $, \b) see the
  // whole text, so a search that goes on after a match judges its neighbours as they stand.
  std::optional<RegexMatch> find(std::string_view text, std::size_t from = 0) const;
  // Whether it matches anywhere in the text (faster than find: no position is worked out).
  bool contains(std::string_view text) const;
  // Whether it matches the whole text.
  bool full_match(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Many patterns searched at once: one pass over the text tells which of them match anywhere in it.
// Add every pattern, then compile once; searching before compile() (or after it failed) decides
// nothing. Safe to search from several threads once compiled.
class RegexSet {
 public:
  explicit RegexSet(RegexOptions options = {});
  ~RegexSet();
  RegexSet(RegexSet&&) noexcept;
  RegexSet& operator=(RegexSet&&) noexcept;

  // The new pattern's index (0, 1, ... in the order added), or -1 when it does not parse (with
  // the reason in `error`, if given). Only before compile().
  int add(std::string_view pattern, std::string* error = nullptr);
  // False when the set cannot be compiled (too large for its memory), which leaves it undecided.
  bool compile();
  bool compiled() const;
  std::size_t size() const;

  enum class Search { NoMatch, Match, Undecided };
  // Whether any pattern matches; stops at the first it finds. Undecided when the set is not
  // compiled or its search ran out of memory.
  Search any(std::string_view text) const;
  // The indices of every pattern that matches, ascending; false (and `hits` empty) when
  // undecided.
  bool matching(std::string_view text, std::vector<int>& hits) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine
