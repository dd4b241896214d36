// What a benchmark program says about itself in docs/performance.md: the title of its
// section and a paragraph on what it measures and what it aims at. Figures never go here:
// the section's table is made from the program's own results (scripts/performance-doc.py).
#pragma once

#include <benchmark/benchmark.h>

namespace bench_report {

// Carried in the results' context, which the document generator reads.
struct About {
  About(const char* title, const char* text) {
    benchmark::AddCustomContext("ironcog_title", title);
    benchmark::AddCustomContext("ironcog_about", text);
  }
};

}  // namespace bench_report

// Once per program, at namespace scope:
//   IRONCOG_BENCH_ABOUT("Engine core", "What a frame of behaviours costs ... Goals: ...");
#define IRONCOG_BENCH_ABOUT(title, text) \
  static const ::bench_report::About ironcog_bench_about_ { title, text }
