/*
 * Reads leading options, joins the remaining arguments into one text and prints it filtered by the
 * built-in lists, returning 0, or 2 on wrong usage.
 */
#include "foundation/censor/filter_command.h"

#include <ostream>

#include "foundation/censor/censor.h"

namespace foundation {

const char* filter_command_usage() { return "usage: ironcog filter [--symbols] TEXT..."; }

int run_filter_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  bool symbols = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--symbols") {
      symbols = true;
    } else if (a == "--help" || a == "-h") {
      out << filter_command_usage() << '\n';
      return 0;
    } else if (a == "--") {
      // Step past the marker, so the text itself may start with "--".
      ++i;
      break;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      err << "ironcog filter: unknown option " << a << '\n' << filter_command_usage() << '\n';
      return 2;
    } else {
      // The first text word ends the options; a later "--symbols" is text.
      break;
    }
  }
  if (i >= args.size()) {
    err << filter_command_usage() << '\n';
    return 2;
  }
  std::string text = args[i];
  // Without --symbols these spaces become '_': "a", "b" reach the word lists as "a_b".
  for (++i; i < args.size(); ++i) text.append(" ").append(args[i]);
  out << Censor().CensorText(text, symbols) << '\n';
  return 0;
}

}  // namespace foundation
