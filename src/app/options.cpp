/*
 * Turns command-line words into an Options value. parse_options walks the words once, taking the
 * following word for options that need a value, and then checks the combinations that can only be
 * judged at the end. read_options_file produces words of the same shape from a file, so
 * resolve_options can join both sources and run one parser over them. A failure is an empty
 * optional with the reason in error.
 */
#include "app/options.h"

#include <charconv>
#include <cstdlib>
#include <fstream>

namespace app {

std::string usage_text() {
  return "usage: ironcog [options]\n"
         "       ironcog filter [--symbols] TEXT...\n"
         "\n"
         "  --headless            no window and no sound (null devices)\n"
         "  --server              dedicated server (headless when no display is present)\n"
         "  --profile DIR         keep preferences and log.txt in DIR\n"
         "  --exec FILE|-         run console commands from FILE or standard input\n"
         "                        (virtual clock unless --real-time)\n"
         "  --scene NAME|INDEX    start in that scene\n"
         "  --edit SCENE          open a scene in the editor (a name, an index, a file, or\n"
         "                        the name of a new level); with --exec, run editor commands\n"
         "  --seed N              make every random generator deterministic\n"
         "  --real-time           run scripts on the wall clock\n"
         "  --windowed            open in a window\n"
         "  --fullscreen          open full screen\n"
         "  --resolution WxH      window size, e.g. 1280x720\n"
         "  --metrics-port PORT   dedicated server: serve /healthz and /metrics over HTTP\n"
         "  --metrics-address A   where that endpoint listens (default 127.0.0.1)\n"
         "  --options-file FILE   more options, one \"name = value\" a line; read again on SIGHUP\n"
         "  --version             print the version\n"
         "  --help                print this text\n"
         "\n" +
         lobby::server_options_usage();
}

// A variable that is set but empty counts as unset; otherwise an empty XDG_DATA_HOME would give
// "/ironcog" at the file-system root. With neither variable, the folder is relative to the current
// directory.
std::string default_profile_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ironcog";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ironcog";
  return ".ironcog";
}

// For the values stored directly here, a later word overwrites an earlier one, which
// resolve_options relies on. The plain flags can only be switched on, so a flag set in the options
// file cannot be undone on the command line.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  std::string server_option;  // the last dedicated-server option given
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advances the loop's own index, so the word taken as a value is not read again as an option.
    // It is taken whatever it looks like: "--scene --server" makes "--server" the scene.
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    // Only the first word can start a tool command, and then all the words belong to it and no
    // option is parsed. "filter --symbols x" gives a command of three words, while "--headless
    // filter" ends as an unknown option.
    if (i == 0 && !a.empty() && a[0] != '-') {
      o.command.assign(args.begin(), args.end());
      return o;
    }
    if (a == "--headless") o.headless = true;
    else if (a == "--server") o.server = true;
    else if (a == "--real-time") o.real_time = true;
    else if (a == "--windowed") o.windowed = true;
    else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--version") o.show_version = true;
    else if (a == "--help" || a == "-h") o.show_help = true;
    else if (lobby::is_server_option(a)) {
      auto v = value("a value");
      if (!v || !lobby::parse_server_option(a, *v, o.server_settings, error)) return std::nullopt;
      // Kept so that the check after the loop can name the option when --server turns out to be
      // absent.
      server_option = a;
    } else if (a == "--profile") {
      auto v = value("a folder");
      if (!v) return std::nullopt;
      // An empty word would quietly mean the player's real profile.
      if (v->empty()) {
        error = "--profile needs a folder, got \"\"";
        return std::nullopt;
      }
      o.profile = *v;
    } else if (a == "--exec") {
      auto v = value("a file (or -)");
      if (!v) return std::nullopt;
      // An empty exec means "no script" to run_game, so an empty word would start the normal game
      // instead of failing.
      if (v->empty()) {
        error = "--exec needs a file (or -), got \"\"";
        return std::nullopt;
      }
      o.exec = *v;
    } else if (a == "--scene") {
      auto v = value("a scene name or build index");
      if (!v) return std::nullopt;
      o.scene = *v;
    } else if (a == "--edit") {
      auto v = value("a scene name, build index or file");
      if (!v) return std::nullopt;
      o.edit = *v;
    } else if (a == "--seed") {
      auto v = value("a number");
      if (!v) return std::nullopt;
      std::uint64_t seed = 0;
      auto r = std::from_chars(v->data(), v->data() + v->size(), seed);
      // from_chars stops at the first character it cannot use, so the end pointer is checked too:
      // "12abc" yields 12 with no error code but stops at the "a". A minus sign is refused because
      // the type is unsigned.
      if (r.ec != std::errc() || r.ptr != v->data() + v->size()) {
        error = "--seed needs a whole number, got \"" + *v + "\"";
        return std::nullopt;
      }
      o.seed = seed;
    } else if (a == "--metrics-port") {
      auto v = value("a port number");
      if (!v) return std::nullopt;
      int port = -1;
      auto r = std::from_chars(v->data(), v->data() + v->size(), port);
      // "-1" parses as an int and is refused by the range, while 0 is allowed.
      if (r.ec != std::errc() || r.ptr != v->data() + v->size() || port < 0 || port > 65535) {
        error = "--metrics-port needs a port number (0-65535), got \"" + *v + "\"";
        return std::nullopt;
      }
      o.metrics_port = port;
    } else if (a == "--metrics-address") {
      auto v = value("an address");
      if (!v) return std::nullopt;
      o.metrics_address = *v;
    } else if (a == "--options-file") {
      auto v = value("a file");
      if (!v) return std::nullopt;
      o.options_file = *v;
    } else if (a == "--resolution") {
      auto v = value("WxH");
      if (!v) return std::nullopt;
      const size_t x = v->find('x');
      int w = 0, h = 0;
      bool ok = x != std::string::npos;
      // The pointers below are only valid when an "x" was found. For "1280x720" it is at index 4,
      // and each number must end exactly at its border: "1280x" fails on the empty height, and
      // "1280x720x2" because the second number stops early.
      if (ok) {
        auto r1 = std::from_chars(v->data(), v->data() + x, w);
        auto r2 = std::from_chars(v->data() + x + 1, v->data() + v->size(), h);
        ok = r1.ec == std::errc() && r1.ptr == v->data() + x && r2.ec == std::errc() &&
             r2.ptr == v->data() + v->size() && w > 0 && h > 0 && w <= 16384 && h <= 16384;
      }
      if (!ok) {
        error = "--resolution needs WxH, e.g. 1280x720, got \"" + *v + "\"";
        return std::nullopt;
      }
      o.resolution = std::make_pair(w, h);
    } else {
      error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
  }
  // Checked after the loop so that the order of words does not matter: "--metrics-port 9100
  // --server" is accepted.
  if (o.metrics_port && !o.server) {
    error = "--metrics-port is for the dedicated server (--server)";
    return std::nullopt;
  }
  if (!server_option.empty() && !o.server) {
    error = server_option + " is for the dedicated server (--server)";
    return std::nullopt;
  }
  if (!lobby::check_server_settings(o.server_settings, error)) return std::nullopt;
  return o;
}

std::optional<std::vector<std::string>> read_options_file(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the options file " + path;
    return std::nullopt;
  }
  auto trim = [](std::string t) {
    // The carriage return is trimmed as well, so a file with Windows line endings reads the same.
    const auto first = t.find_first_not_of(" \t\r");
    if (first == std::string::npos) return std::string();
    return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
  };
  std::vector<std::string> words;
  std::string line;
  // The count also rises on skipped blank and comment lines, so the number in an error matches the
  // line in the file.
  for (int number = 1; std::getline(in, line); ++number) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    // Without a "=", eq is npos and substr takes the whole line, so a bare "server" becomes the
    // flag "--server".
    const std::string name = trim(line.substr(0, eq));
    const bool named = !name.empty() && name[0] >= 'a' && name[0] <= 'z' &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    // A file may not name a further options file. A leading dash also fails the name test, so
    // "--server" is refused where "server" is accepted.
    if (!named || name == "options-file") {
      error = path + ":" + std::to_string(number) + ": expected \"name = value\" with an option's name, got \"" + line + "\"";
      return std::nullopt;
    }
    words.push_back("--" + name);
    // Only the first "=" splits, so a value may contain more of them. "name =" still adds an empty
    // word, and "headless = true" adds "true", which the parser then rejects as an unknown option.
    if (eq != std::string::npos) words.push_back(trim(line.substr(eq + 1)));
  }
  return words;
}

std::optional<Options> resolve_options(const std::vector<std::string>& args, std::string& error) {
  // This first pass finds the file's name, so the command line must be valid on its own.
  auto options = parse_options(args, error);
  if (!options || options->options_file.empty()) return options;
  auto words = read_options_file(options->options_file, error);
  if (!words) return std::nullopt;
  // args still contains --options-file, so the final result names the file again, and
  // ServerOps::reload depends on that.
  words->insert(words->end(), args.begin(), args.end());
  return parse_options(*words, error);
}

}  // namespace app
