#include "app/options.h"

#include <charconv>
#include <cstdlib>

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
         "  --seed N              make every random generator deterministic\n"
         "  --real-time           run scripts on the wall clock\n"
         "  --windowed            open in a window\n"
         "  --fullscreen          open full screen\n"
         "  --resolution WxH      window size, e.g. 1280x720\n"
         "  --version             print the version\n"
         "  --help                print this text\n";
}

std::string default_profile_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ironcog";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ironcog";
  return ".ironcog";
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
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
    else if (a == "--profile") {
      auto v = value("a folder");
      if (!v) return std::nullopt;
      o.profile = *v;
    } else if (a == "--exec") {
      auto v = value("a file (or -)");
      if (!v) return std::nullopt;
      o.exec = *v;
    } else if (a == "--scene") {
      auto v = value("a scene name or build index");
      if (!v) return std::nullopt;
      o.scene = *v;
    } else if (a == "--seed") {
      auto v = value("a number");
      if (!v) return std::nullopt;
      std::uint64_t seed = 0;
      auto r = std::from_chars(v->data(), v->data() + v->size(), seed);
      if (r.ec != std::errc() || r.ptr != v->data() + v->size()) {
        error = "--seed needs a whole number, got \"" + *v + "\"";
        return std::nullopt;
      }
      o.seed = seed;
    } else if (a == "--resolution") {
      auto v = value("WxH");
      if (!v) return std::nullopt;
      const size_t x = v->find('x');
      int w = 0, h = 0;
      bool ok = x != std::string::npos;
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
  return o;
}

}  // namespace app
