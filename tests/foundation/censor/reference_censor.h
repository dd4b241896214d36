// A plain, sequential word filter: the filter's rules step by step, one regex replacement per entry
// in list order. The differential test holds the fast Censor against it, and the benchmark
// records it as the baseline.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/text/regex.h"

namespace foundation::testing {

class ReferenceCensor {
 public:
  ReferenceCensor(const std::vector<std::string>& entries, const std::vector<std::string>& fixed_words)
      : entries_(entries), fixed_(fixed_words) {
    for (const auto& e : entries_) {
      auto re = std::make_unique<engine::Regex>(e, options());
      if (!re->ok()) continue;
      regexes_.push_back(std::move(re));
      // Literals and '.' only, no newline, not only '.', no U+E000.
      joinable_entries_ = joinable_entries_ && e.find_first_of("\\+*?()|[]{}^$\n") == std::string::npos &&
                          (e.empty() || e.find_first_not_of('.') != std::string::npos) &&
                          e.find("\xEE\x80\x80") == std::string::npos;
    }
  }

  std::string censor_text(const std::string& text, bool symbols) const {
    std::string s = symbols ? text : to_name(text);
    for (const auto& re : regexes_) star_all_in_place(s, *re);
    return fixed_pass(std::move(s));
  }

  // The same for many texts at once, entry by entry over all of them (each text still sees
  // the entries one after another in list order), so that one regex stays hot in the cache.
  std::vector<std::string> censor_batch(const std::vector<std::string>& texts, const std::vector<char>& symbols) const {
    std::vector<std::string> out(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) out[i] = symbols[i] ? texts[i] : to_name(texts[i]);
    if (joinable(out)) {
      star_joined(out);
    } else {
      for (const auto& re : regexes_) {
        const engine::Regex& r = *re;
        for (auto& s : out) star_all_in_place(s, r);
      }
    }
    for (auto& s : out) s = fixed_pass(std::move(s));
    return out;
  }

  // Whether censor_batch may run each entry once over all texts joined by kJoint (below).
  bool joinable(const std::vector<std::string>& texts) const {
    if (!joinable_entries_) return false;
    for (const auto& t : texts)
      if (t.find("\xEE\x80\x80") != std::string::npos) return false;  // U+E000 marks the joints
    return true;
  }

  // As the original did it: every entry compiled again for every call.
  std::string censor_text_compiling(const std::string& text, bool symbols) const {
    std::string s = symbols ? text : to_name(text);
    for (const auto& e : entries_) {
      engine::Regex re(e, options());
      if (re.ok()) star_all_in_place(s, re);
    }
    return fixed_pass(std::move(s));
  }

  static engine::RegexOptions options() { return {.case_insensitive = true}; }

  static std::string to_name(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    static const engine::Regex not_name("[^\\pL_]");
    std::string out;
    std::size_t last = 0;
    for (auto m = not_name.find(s); m; m = not_name.find(s, m->end())) {
      out.append(s, last, m->begin - last);
      last = m->end();
    }
    return out.append(s, last, std::string::npos);
  }

  static void star_all_in_place(std::string& s, const engine::Regex& re) {
    if (re.contains(s)) s = star_all(s, re);
  }

  // Regex.Replace(s, pattern, m => stars): matches found on `s` left to right without
  // overlap; an empty match is replaced by nothing and the scan resumes one character on.
  static std::string star_all(const std::string& s, const engine::Regex& re) {
    std::string out;
    std::size_t pos = 0, last = 0;
    while (pos <= s.size()) {
      const auto m = re.find(s, pos);
      if (!m) break;
      std::size_t begin = m->begin;
      std::size_t end = m->end();
      out += s.substr(last, begin - last);
      std::size_t stars = 0;
      for (char c : s.substr(begin, m->length))
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++stars;
      out += std::string(stars, '*');
      last = end;
      if (begin == end) {
        if (end == s.size()) break;
        std::size_t next = end + 1;
        while (next < s.size() && (static_cast<unsigned char>(s[next]) & 0xC0) == 0x80) ++next;
        out += s.substr(end, next - end);
        last = pos = next;
      } else {
        pos = end;
      }
    }
    out += s.substr(last);
    return out;
  }

 private:
  // Texts joined by "\n" U+E000 "\n" for entries of literals and '.': no match of such an
  // entry contains a newline ('.' does not match one) or is only the U+E000 between two,
  // and such an entry has no assertion and matches nothing empty unless it is empty, so
  // each text is matched exactly as on its own, left to right, and the joints stay.
  static constexpr const char* kJoint = "\n\xEE\x80\x80\n";

  void star_joined(std::vector<std::string>& texts) const {
    std::string all;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i) all += kJoint;
      all += texts[i];
    }
    for (const auto& re : regexes_) star_all_in_place(all, *re);
    std::size_t from = 0;
    const std::string joint = kJoint;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::size_t to = i + 1 < texts.size() ? all.find(joint, from) : all.size();
      texts[i] = all.substr(from, to - from);
      from = to + joint.size();
    }
  }

  std::string fixed_pass(std::string s) const {
    for (const auto& w : fixed_) {
      if (w.empty() || s.find(w) == std::string::npos) continue;
      std::string out;
      std::size_t last = 0;
      for (std::size_t at = s.find(w); at != std::string::npos; at = s.find(w, last)) {
        out += s.substr(last, at - last) + "****";
        last = at + w.size();
      }
      s = out + s.substr(last);
    }
    return s;
  }

  std::vector<std::string> entries_, fixed_;
  std::vector<std::unique_ptr<engine::Regex>> regexes_;
  bool joinable_entries_ = true;
};

}  // namespace foundation::testing
