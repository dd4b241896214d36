// The fast Censor against the plain sequential reference (one regex replacement per entry,
// in order) on many seeded random and adversarial texts: the shipped list, a generated
// 800-entry list and a list of general patterns.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "engine/text/regex.h"

#include "foundation/censor/censor.h"
#include "foundation/censor/censor_test_data.h"
#include "foundation/censor/reference_censor.h"

namespace foundation {
namespace {

using testing::ReferenceCensor;
using testing::TextRng;

std::string escaped(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return "\"" + out + "\"";
}

struct Outcome {
  std::size_t texts = 0, changed = 0, mismatches = 0;
  std::vector<std::string> reports;  // the first few mismatches
};

// The results of one batch of texts: what the filter under test gave and what it should.
struct Batch {
  std::vector<std::string> texts;
  std::vector<char> symbols;
  std::vector<std::string> expected, actual;
};

// Runs `count` texts through a checker in batches on several threads; every thread has
// its own checker from `make_check` (compiled patterns shared by threads contend for their
// cache locks). Text i comes from its own seed, so the run is the same whatever the
// thread count. A checker fills a batch's `expected` and `actual`.
template <class MakeCheck>
Outcome for_texts(std::size_t count, std::uint64_t seed, const std::vector<std::string>& seeds,
                  const std::vector<std::string>& fixed, MakeCheck make_check) {
  constexpr std::size_t kBatch = 500;
  Outcome outcome;
  outcome.texts = count;
  std::atomic<std::size_t> next{0}, changed{0}, mismatches{0};
  std::mutex mutex;
  auto work = [&] {
    auto check = make_check();
    Batch batch;
    for (;;) {
      const std::size_t begin = next.fetch_add(kBatch);
      if (begin >= count) return;
      const std::size_t end = std::min(count, begin + kBatch);
      batch.texts.clear();
      batch.symbols.clear();
      for (std::size_t i = begin; i < end; ++i) {
        TextRng rng(seed * 0x9E3779B97F4A7C15ull + i);
        bool symbols = rng.chance(50);
        batch.texts.push_back(testing::adversarial_text(rng, seeds, fixed, symbols));
        batch.symbols.push_back(symbols);
      }
      check(batch);
      for (std::size_t k = 0; k < batch.texts.size(); ++k) {
        if (batch.expected[k].find('*') != std::string::npos) changed.fetch_add(1);
        if (batch.expected[k] == batch.actual[k]) continue;
        if (mismatches.fetch_add(1) < 5) {
          std::lock_guard lock(mutex);
          outcome.reports.push_back("text #" + std::to_string(begin + k) + " " + escaped(batch.texts[k]) +
                                    (batch.symbols[k] ? " (text mode)" : " (name mode)") + ": expected " +
                                    escaped(batch.expected[k]) + ", got " + escaped(batch.actual[k]));
        }
      }
    }
  };
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> threads;
  for (unsigned k = 1; k < n; ++k) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();
  outcome.changed = changed;
  outcome.mismatches = mismatches;
  return outcome;
}

Outcome differential(const std::vector<std::string>& entries, const std::vector<std::string>& fixed,
                     const std::vector<std::string>& seeds, std::size_t count, std::uint64_t seed) {
  // One shared list, as in the game, would make the threads contend; ConcurrentUse covers it.
  return for_texts(count, seed, seeds, fixed, [&] {
    auto fast = std::make_shared<Censor>(CensorList::compile(entries, fixed));
    auto reference = std::make_shared<ReferenceCensor>(entries, fixed);
    return [fast, reference](Batch& b) {
      b.expected = reference->censor_batch(b.texts, b.symbols);
      b.actual.clear();
      for (std::size_t k = 0; k < b.texts.size(); ++k) b.actual.push_back(fast->CensorText(b.texts[k], b.symbols[k]));
    };
  });
}

void expect_agreement(const Outcome& o) {
  EXPECT_EQ(o.mismatches, 0u) << o.mismatches << " of " << o.texts << " texts differ";
  for (const auto& r : o.reports) ADD_FAILURE() << r;
  // The texts must actually exercise the filter, not just pass through it.
  EXPECT_GT(o.changed * 4, o.texts) << "only " << o.changed << " of " << o.texts << " texts had asterisks";
}

TEST(CensorDifferential, ShippedList) {
  auto built_in = CensorList::built_in();
  std::vector<std::string> seeds = built_in->entries();
  seeds.insert(seeds.end(), {"f*u*c*k", "s*h*i*t", "f*ck", "sHiT", "FuCkInG", "a\nb"});
  expect_agreement(differential(built_in->entries(), built_in->fixed_words(), seeds, 100000, 1));
}

TEST(CensorDifferential, Generated800EntryList) {
  std::vector<std::string> seeds;
  std::vector<std::string> entries = testing::generated_word_list(800, &seeds);
  ASSERT_EQ(entries.size(), 800u);
  ASSERT_EQ(std::set<std::string>(entries.begin(), entries.end()).size(), 793u);
  expect_agreement(differential(entries, CensorList::built_in_fixed_words(), seeds, 100000, 2));
}

TEST(CensorDifferential, GeneralPatterns) {
  std::vector<std::string> seeds;
  std::vector<std::string> entries = testing::regex_word_list(&seeds);
  expect_agreement(differential(entries, {"kk", "zq"}, seeds, 30000, 3));
}

// The batch form of the reference (entries run over joined texts) against its plain
// form, text by text.
TEST(CensorDifferential, JoinedReferenceAgreesWithPlainReference) {
  std::vector<std::string> generated_seeds;
  std::vector<std::string> generated = testing::generated_word_list(800, &generated_seeds);
  auto built_in = CensorList::built_in();
  std::vector<std::string> regex_seeds;
  std::vector<std::string> regexes = testing::regex_word_list(&regex_seeds);
  EXPECT_TRUE(ReferenceCensor(built_in->entries(), {}).joinable({"a", "b\nc"}));
  EXPECT_TRUE(ReferenceCensor(generated, {}).joinable({"a", "b\nc"}));
  EXPECT_FALSE(ReferenceCensor(regexes, {}).joinable({"a", "b\nc"}));
  EXPECT_FALSE(ReferenceCensor(generated, {}).joinable({"a", "b\xEE\x80\x80"}));
  for (const std::vector<std::string>* entries : {&built_in->entries(), static_cast<const std::vector<std::string>*>(&generated)}) {
    const auto& seeds = entries == &generated ? generated_seeds : *entries;
    Outcome o = for_texts(5000, 4, seeds, built_in->fixed_words(), [&] {
      auto reference = std::make_shared<ReferenceCensor>(*entries, built_in->fixed_words());
      return [reference](Batch& b) {
        b.expected.clear();  // text by text
        for (std::size_t k = 0; k < b.texts.size(); ++k) b.expected.push_back(reference->censor_text(b.texts[k], b.symbols[k]));
        b.actual = reference->censor_batch(b.texts, b.symbols);
      };
    });
    expect_agreement(o);
  }
}

// The test has teeth: a filter that screens the text only once, before the first entry,
// misses the later entries that match only because of earlier asterisks (here: a '.'
// after a starred newline, \b and [^a-z ] beside new asterisks, a literal \*).
TEST(CensorDifferential, ScreeningOnlyOnceWouldBeCaught) {
  std::vector<std::string> seeds;
  std::vector<std::string> entries = testing::regex_word_list(&seeds);
  Outcome o = for_texts(30000, 3, seeds, {}, [&] {
    auto reference = std::make_shared<ReferenceCensor>(entries, std::vector<std::string>{});
    auto set = std::make_shared<engine::RegexSet>(ReferenceCensor::options());
    auto compiled = std::make_shared<std::vector<std::unique_ptr<engine::Regex>>>();
    for (const auto& e : entries) {
      auto re = std::make_unique<engine::Regex>(e, ReferenceCensor::options());
      if (!re->ok()) continue;
      set->add(e);
      compiled->push_back(std::move(re));
    }
    set->compile();
    return [=](Batch& b) {
      b.expected = reference->censor_batch(b.texts, b.symbols);
      b.actual.clear();
      for (std::size_t k = 0; k < b.texts.size(); ++k) {
        std::string s = b.symbols[k] ? b.texts[k] : ReferenceCensor::to_name(b.texts[k]);
        std::vector<int> hits;
        set->matching(s, hits);
        for (int h : hits) s = ReferenceCensor::star_all(s, *(*compiled)[static_cast<std::size_t>(h)]);
        b.actual.push_back(s);
      }
    };
  });
  EXPECT_GT(o.mismatches, 0u);
}

}  // namespace
}  // namespace foundation
