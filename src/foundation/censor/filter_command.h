// The operator tool `ironcog filter [--symbols] TEXT...`: prints a text as the word filter
// cleans it, so that operators can check the word list.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace foundation {

// `args` are the arguments after the sub-command name "filter". The TEXT words are joined
// by single spaces and filtered in name mode, or in text mode with --symbols; the result
// goes to `out` on one line. Options come first; "--" ends them (for a text that starts
// with "--"). --help prints the usage to `out` and returns 0. Bad usage (no TEXT, unknown
// option) prints the usage line to `err` and returns 2; success returns 0.
int run_filter_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The usage line.
const char* filter_command_usage();

}  // namespace foundation
