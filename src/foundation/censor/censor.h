// The word filter: cleans every text that other players see (names, console
// lines, scoreboard and server-browser entries). Word lists are compiled once per process
// and shared, so a Censor instance is a pointer to a compiled list and costs next to nothing.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// A compiled, immutable word list: the pattern entries (applied in order, each a
// case-insensitive RE2 pattern) and the fixed words (plain, case-sensitive). Shared by
// every Censor that uses it; safe to use from several threads.
class CensorList {
 public:
  // Compiles a list. An entry that is not a valid pattern is reported by one error line
  // (engine::log_error) and skipped; the others are used. Empty fixed words are ignored.
  static std::shared_ptr<const CensorList> compile(std::vector<std::string> entries,
                                                   std::vector<std::string> fixed_words);

  // The built-in list (assets/text/censored_words.txt and censored_fixed_words.txt),
  // loaded and compiled on first use, then shared for the rest of the process.
  static std::shared_ptr<const CensorList> built_in();
  // The built-in fixed words alone (read once), for lists built from explicit entries.
  static const std::vector<std::string>& built_in_fixed_words();

  // An explicit list, compiled once and then kept in a small process-wide cache keyed by
  // its contents, so that repeated instances with the same list share one compilation.
  static std::shared_ptr<const CensorList> shared(const std::vector<std::string>& entries,
                                                  const std::vector<std::string>& fixed_words);

  // Reads and compiles the two list files of `asset_dir` (no caching); a missing file is
  // logged and read as empty.
  static std::shared_ptr<const CensorList> load(const std::filesystem::path& asset_dir);
  // The game's asset folder (engine::default_asset_folder).
  static std::filesystem::path asset_dir();
  // One entry a line; empty lines and lines starting with '#' are skipped, a trailing
  // CR is dropped, nothing else is trimmed. Returns false when the file cannot be read.
  static bool read_list_file(const std::filesystem::path& path, std::vector<std::string>& out);

  ~CensorList();
  CensorList(const CensorList&) = delete;
  CensorList& operator=(const CensorList&) = delete;

  // The entries as configured, in order (including any that were skipped as invalid).
  const std::vector<std::string>& entries() const;
  const std::vector<std::string>& fixed_words() const;
  // How many entries were skipped because they are not valid patterns.
  std::size_t skipped_entries() const;

  // Step 3 of CensorText: every entry in order, each on the text the earlier ones left.
  void pattern_pass(std::string& text) const;
  // Step 4 of CensorText: every exact occurrence of each fixed word becomes "****".
  void fixed_pass(std::string& text) const;

  struct Impl;

 private:
  explicit CensorList(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

class Censor {
 public:
  // The built-in list.
  Censor();
  // An explicit list of pattern entries with the built-in fixed words (or the given ones).
  explicit Censor(const std::vector<std::string>& entries);
  Censor(const std::vector<std::string>& entries, const std::vector<std::string>& fixed_words);
  // An already compiled list.
  explicit Censor(std::shared_ptr<const CensorList> list);

  // The pattern entries in list order (CensoredWords); read-only, because the
  // list is shared: to use another list, make a Censor from it.
  const std::vector<std::string>& CensoredWords() const { return list_->entries(); }
  const std::vector<std::string>& FixedWords() const { return list_->fixed_words(); }
  const std::shared_ptr<const CensorList>& list() const { return list_; }

  // The cleaned text; `symbols` false is name mode, true is text mode. Texts are UTF-8.
  std::string CensorText(std::string_view text, bool symbols) const;
  // A missing text (null) throws std::invalid_argument("text").
  std::string CensorText(const std::string* text, bool symbols) const;
  std::string CensorText(const char* text, bool symbols) const;
  std::string CensorText(std::nullptr_t, bool symbols) const;

  // The replacement of one match: one '*' per character (code point; a byte that is not
  // part of a valid UTF-8 sequence counts as one character).
  static std::string StarCensoredMatch(std::string_view match);

  // Step 2 of CensorText in name mode: spaces become '_', everything that is neither a
  // letter of any script (RE2's \pL) nor '_' is removed (invalid UTF-8 bytes too).
  static std::string ReduceToName(std::string_view text);

 private:
  std::shared_ptr<const CensorList> list_;
};

}  // namespace foundation
