/*
 * Puts RE2 behind two hidden implementations, one for a single pattern and one for a set. A Regex
 * compiles in its constructor, and its searches check ok() first, so a bad pattern finds nothing.
 * A RegexSet goes through two stages: add() works until compile() succeeds, and searches give
 * answers only after that. RE2 giving up during a set search is reported apart from a plain miss.
 * A moved-from object has no implementation left and may only be assigned to or destroyed.
 */
#include "engine/text/regex.h"

#include <algorithm>

#include <re2/re2.h>
#include <re2/set.h>

namespace engine {

namespace {

RE2::Options re2_options(const RegexOptions& options) {
  RE2::Options o;
  o.set_case_sensitive(!options.case_insensitive);
  o.set_log_errors(false);  // a bad pattern is the caller's to report, through error()
  // Zero or a negative limit leaves RE2's own default in place.
  if (options.max_memory > 0) o.set_max_mem(options.max_memory);
  return o;
}

// A view, not a copy: the text must outlive its use.
re2::StringPiece piece(std::string_view text) { return re2::StringPiece(text.data(), text.size()); }

}  // namespace

// --- Regex ---

struct Regex::Impl {
  Impl(std::string_view pattern, const RegexOptions& options) : options(options), re(piece(pattern), re2_options(options)) {}
  RegexOptions options;
  RE2 re;
};

Regex::Regex(std::string_view pattern, RegexOptions options) : impl_(std::make_unique<Impl>(pattern, options)) {}
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::ok() const { return impl_->re.ok(); }
const std::string& Regex::error() const { return impl_->re.error(); }
const std::string& Regex::pattern() const { return impl_->re.pattern(); }
const RegexOptions& Regex::options() const { return impl_->options; }

std::optional<RegexMatch> Regex::find(std::string_view text, std::size_t from) const {
  if (from > text.size() || !impl_->re.ok()) return std::nullopt;
  re2::StringPiece m;
  // The whole text goes in with a start position, since cutting it at `from` would hide the
  // characters before it from ^ and \b.
  if (!impl_->re.Match(piece(text), from, text.size(), RE2::UNANCHORED, &m, 1)) return std::nullopt;
  // m points into text, so the distance between the pointers is the byte offset. Searching "abc
  // abc" for abc from 1 gives begin 4, length 3.
  return RegexMatch{static_cast<std::size_t>(m.data() - text.data()), m.size()};
}

bool Regex::contains(std::string_view text) const {
  return impl_->re.ok() && impl_->re.Match(piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

bool Regex::full_match(std::string_view text) const {
  // Anchoring both ends makes RE2 look for an alternative that reaches the end: a|ab matches all
  // of "ab", though its first branch stops after one byte.
  return impl_->re.ok() && impl_->re.Match(piece(text), 0, text.size(), RE2::ANCHOR_BOTH, nullptr, 0);
}

// --- RegexSet ---

struct RegexSet::Impl {
  explicit Impl(const RegexOptions& options) : set(re2_options(options), RE2::UNANCHORED) {}
  RE2::Set set;
  std::size_t size = 0;
  bool compiled = false;
};

RegexSet::RegexSet(RegexOptions options) : impl_(std::make_unique<Impl>(options)) {}
RegexSet::~RegexSet() = default;
RegexSet::RegexSet(RegexSet&&) noexcept = default;
RegexSet& RegexSet::operator=(RegexSet&&) noexcept = default;

int RegexSet::add(std::string_view pattern, std::string* error) {
  if (impl_->compiled) {
    if (error) *error = "the set is already compiled";
    return -1;
  }
  const int index = impl_->set.Add(piece(pattern), error);
  // A pattern that fails takes no index: if the second of three is bad, the results are 0, -1 and
  // 1.
  if (index >= 0) ++impl_->size;
  return index;
}

// A repeat call after success returns at once. An empty set also counts as compiled, so its
// searches give a definite answer.
bool RegexSet::compile() {
  if (impl_->compiled) return true;
  // An empty set matches nothing; it needs no program.
  impl_->compiled = impl_->size == 0 || impl_->set.Compile();
  return impl_->compiled;
}

bool RegexSet::compiled() const { return impl_->compiled; }
std::size_t RegexSet::size() const { return impl_->size; }

RegexSet::Search RegexSet::any(std::string_view text) const {
  if (!impl_->compiled) return Search::Undecided;
  if (impl_->size == 0) return Search::NoMatch;
  RE2::Set::ErrorInfo info{RE2::Set::kNoError};
  // Without a list to fill, RE2 can stop at the first hit. It returns false both for no match and
  // for running out of memory; info tells the two apart.
  if (impl_->set.Match(piece(text), nullptr, &info)) return Search::Match;
  return info.kind == RE2::Set::kNoError ? Search::NoMatch : Search::Undecided;
}

bool RegexSet::matching(std::string_view text, std::vector<int>& hits) const {
  hits.clear();
  if (!impl_->compiled) return false;
  if (impl_->size == 0) return true;
  RE2::Set::ErrorInfo info{RE2::Set::kNoError};
  if (!impl_->set.Match(piece(text), &hits, &info)) {
    hits.clear();
    // True with no hits means that nothing matched; false means that the search could not finish.
    return info.kind == RE2::Set::kNoError;
  }
  // RE2 promises no order for the indices, so the ascending order is made here.
  std::sort(hits.begin(), hits.end());
  return true;
}

}  // namespace engine
