// Speed of the word filter with an 800-entry list: a new instance, and
// CensorText on 100-character lines in both modes; beside it the plain version that runs
// one regex replacement per entry (the baseline). Results: docs/performance.md.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/log/log.h"
#include "foundation/censor/censor.h"
#include "foundation/censor/censor_test_data.h"
#include "foundation/censor/reference_censor.h"
#include "support/report.h"

IRONCOG_BENCH_ABOUT("Word filter",
                    "The word filter with an 800-entry list against the plain baseline that compiles its patterns every call: making an instance, clean lines, lines with listed words. Goals: a new instance after the first within 10 µs; a line within 20 µs.");


namespace {

using foundation::Censor;
using foundation::CensorList;
using foundation::testing::ReferenceCensor;

struct Fixture {
  std::filesystem::path asset_dir;  // holds the generated list as the "built-in" one
  std::vector<std::string> entries;  // the 800 entries
  std::vector<std::string> fixed;
  std::shared_ptr<const CensorList> shipped;
  std::vector<std::string> lines;      // 100 characters each, see kLineNames
  std::vector<std::string> line_names;
};
Fixture* g = nullptr;

std::string fit(std::string s, const std::string& filler) {
  while (s.size() < 100) s += filler;
  s.resize(100);
  return s;
}

void make_lines(Fixture& f) {
  // A chat line that the 800-entry list leaves alone (its entries are random letters, so
  // some sentences contain one; take the first that does not).
  const Censor censor(f.entries, f.fixed);
  std::string chat;
  for (const char* candidate :
       {"GG everyone, that was close! Nice shot on the bridge, Tank_Ace. Next map is Forest, ready? Go!",
        "Good game all. That last round on Hills was close; one more on Snowy? I will host it, join up!",
        "Bot_3 got me again behind the wall. Lag is fine now, 40 ms. Who wants to team up for the next?",
        "Hello from Tank_Ace. Ready when you are, the map is Desert and it is a long one, so be careful."}) {
    std::string line = fit(candidate, " ok");
    if (censor.CensorText(line, true) == line && censor.CensorText(line, false) == Censor::ReduceToName(line)) {
      chat = line;
      break;
    }
  }
  if (chat.empty()) chat = fit("0123456789 !?", " 42");
  f.lines.push_back(chat);
  f.line_names.push_back("clean");
  // Two listed words of the 800-entry list in a chat line.
  std::string two = "Nice shot " + f.entries[120] + ", Tank_Ace. Next map is Forest, " + f.entries[640] + " ready? ";
  f.lines.push_back(fit(two + chat, " ok"));
  f.line_names.push_back("two_words");
  // Nothing but listed words (the worst case: every entry that matches stars something).
  std::string dense;
  for (std::size_t i = 7; dense.size() < 100; i += 37) dense += f.entries[i % f.entries.size()] + " ";
  f.lines.push_back(fit(dense, " "));
  f.line_names.push_back("dense");
  // Other scripts and mixed case.
  f.lines.push_back(fit("Ölfaß Ωμέγα ПРИВЕТ 中文 straße KÄSE ñandú " + f.entries[300] + " ", "é"));
  f.line_names.push_back("unicode");
}

void BM_NewInstance(benchmark::State& state) {
  for (auto _ : state) {
    Censor c;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_NewInstance);

void BM_NewInstanceFromExplicitList(benchmark::State& state) {
  Censor first(g->entries);  // compiles once; later ones find it in the cache
  for (auto _ : state) {
    Censor c(g->entries);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_NewInstanceFromExplicitList);

void BM_NewInstanceFromCompiledList(benchmark::State& state) {
  const auto list = Censor().list();
  for (auto _ : state) {
    Censor c(list);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_NewInstanceFromCompiledList);

void BM_FirstInstanceLoadAndCompile(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CensorList::load(g->asset_dir));
}
BENCHMARK(BM_FirstInstanceLoadAndCompile)->Unit(benchmark::kMillisecond);

void BM_CensorText(benchmark::State& state) {
  Censor censor;
  const std::string& line = g->lines[static_cast<std::size_t>(state.range(0))];
  const bool symbols = state.range(1) != 0;
  state.SetLabel(g->line_names[static_cast<std::size_t>(state.range(0))] + (symbols ? "/text" : "/name"));
  for (auto _ : state) benchmark::DoNotOptimize(censor.CensorText(line, symbols));
}
BENCHMARK(BM_CensorText)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});

void BM_CensorTextShippedList(benchmark::State& state) {
  Censor censor(g->shipped);
  const std::string line =
      fit("Player Bot_3 eliminated Tank_Ace. what the fuck was that shot, you absolute shithead? ", " gg");
  const bool symbols = state.range(0) != 0;
  state.SetLabel(symbols ? "two_words/text" : "two_words/name");
  for (auto _ : state) benchmark::DoNotOptimize(censor.CensorText(line, symbols));
}
BENCHMARK(BM_CensorTextShippedList)->Arg(0)->Arg(1);

// --- The plain version ---

void BM_PlainNewInstance(benchmark::State& state) {
  // Fills its list and compiles its 800 patterns.
  for (auto _ : state) {
    ReferenceCensor c(g->entries, g->fixed);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_PlainNewInstance)->Unit(benchmark::kMillisecond);

void BM_PlainCensorText(benchmark::State& state) {
  static const ReferenceCensor plain(g->entries, g->fixed);
  const std::string& line = g->lines[static_cast<std::size_t>(state.range(0))];
  const bool symbols = state.range(1) != 0;
  state.SetLabel(g->line_names[static_cast<std::size_t>(state.range(0))] + (symbols ? "/text" : "/name"));
  for (auto _ : state) benchmark::DoNotOptimize(plain.censor_text(line, symbols));
}
BENCHMARK(BM_PlainCensorText)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_PlainCompilingEveryCall(benchmark::State& state) {
  static const ReferenceCensor plain(g->entries, g->fixed);
  for (auto _ : state) benchmark::DoNotOptimize(plain.censor_text_compiling(g->lines[1], true));
}
BENCHMARK(BM_PlainCompilingEveryCall)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  engine::log_set_stderr(false);

  Fixture f;
  f.entries = foundation::testing::generated_word_list(800);
  f.fixed = CensorList::built_in_fixed_words();  // read before IRONCOG_ASSETS moves
  f.shipped = CensorList::load(CensorList::asset_dir());
  f.asset_dir = std::filesystem::temp_directory_path() / ("ironcog_bench_censor_" + std::to_string(::getpid()));
  std::filesystem::create_directories(f.asset_dir / "text");
  {
    std::ofstream words(f.asset_dir / "text/censored_words.txt");
    for (const auto& e : f.entries) words << e << '\n';
    std::ofstream fixed(f.asset_dir / "text/censored_fixed_words.txt");
    for (const auto& w : f.fixed) fixed << w << '\n';
  }
  ::setenv("IRONCOG_ASSETS", f.asset_dir.c_str(), 1);
  Censor first;  // the one instance that loads and compiles
  if (first.CensoredWords().size() != 800) return 1;
  make_lines(f);
  g = &f;

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(f.asset_dir);
  return 0;
}
