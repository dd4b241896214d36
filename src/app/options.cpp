/*
 * Turns the words of the command line and of the options file into one Options, or into an error
 * message. A single table drives both the parser and the help text: parse_options looks each word
 * up there, fetches its value and calls the entry's apply function. Rules that span several
 * options are checked after that loop, so the order of the words does not matter to them.
 * resolve_options parses once to learn the options file's name, then parses the file's words and
 * the command line together.
 */
#include "app/options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "engine/http/http_url.h"
#include "engine/os/ipv4.h"

namespace app {

namespace {

// The programs an option belongs to.
enum Programs : unsigned { kGame = 1u << 0, kServer = 1u << 1, kBoth = kGame | kServer };

// Gives the program's bit in OptionSpec::programs; a non-zero AND of the two means that the
// program takes the option.
constexpr unsigned bit(Program p) { return p == Program::Game ? kGame : kServer; }

using Apply = bool (*)(Options& o, const std::string& value, std::string& error);

// One row of the option table. An empty value name marks a flag: parse_options then leaves the
// next word alone and passes an empty string to apply. For other options the next word is
// consumed.
struct OptionSpec {
  std::string_view name;   // "--metrics-port"
  std::string_view value;  // the value's name in --help ("PORT"); empty for a flag
  std::string_view help;   // its lines in --help, '\n' between them
  unsigned programs;       // the programs that take it
  // Checked once all words are read, so "--map snowy --server" is as good as "--server --map
  // snowy".
  bool needs_server;       // only for a dedicated server (--server)
  // Returning false refuses the value and ends the parse, with error set to the reason. The flags
  // return the result of their assignment, which is true.
  Apply apply;             // stores the value (or the flag) into the options
};

// Reads all of text as one number. It succeeds if the conversion worked and stopped at the very
// end, so "80x", " 80", "+80" and "" fail, as does a number too large for T. After a failure out
// may still have changed ("80x" leaves 80 in it), so use it when true comes back. A signed T
// accepts a minus sign, which is why the callers check the range themselves.
template <class T>
bool whole(const std::string& text, T& out) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// For options stored as strings where empty means "not given": an empty word would otherwise be
// accepted and then have no effect. The option and what arguments serve the message, as in: --exec
// needs a file (or -), got "".
bool not_empty(const std::string& value, const char* option, const char* what, std::string& error) {
  if (!value.empty()) return true;
  error = std::string(option) + " needs " + what + ", got \"\"";
  return false;
}

// One of the match's options, read by the lobby's rules (stored as a host's choices are).
template <const char* kName>
bool server_option(Options& o, const std::string& value, std::string& error) {
  // The name is a template argument because Apply has no parameter for it; each instance is then a
  // plain function that fits the table.
  return lobby::parse_server_option(kName, value, o.server_settings, error);
}
// Named arrays at namespace scope, since a template argument may not point to a string literal.
// The table uses the same arrays as the option names, so the name that is matched and the name
// passed to the lobby cannot drift apart.
constexpr char kServerName[] = "--server-name", kMap[] = "--map", kMaxPlayers[] = "--max-players",
               kBots[] = "--bots", kMatchLength[] = "--match-length", kPort[] = "--port",
               kAdvertise[] = "--advertise", kRegisterWith[] = "--register-with", kTeam[] = "--team",
               kPowerups[] = "--powerups", kWebSocketPort[] = "--websocket-port";

// Every option of both programs, in the order --help lists them; the dedicated server's
// match options last, under their own heading.
constexpr std::array kOptions{
    OptionSpec{"--headless", "", "no window and no sound (null devices)", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.headless = true; }},
    OptionSpec{"--server", "", "dedicated server (headless when no display is present)", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.server = true; }},
    OptionSpec{"--profile", "DIR", "keep preferences and log.txt in DIR", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // An empty word would quietly mean the player's real profile.
                 if (!not_empty(v, "--profile", "a folder", error)) return false;
                 o.profile = v;
                 return true;
               }},
    OptionSpec{"--exec", "FILE|-", "run console commands from FILE or standard input\n(virtual clock unless --real-time)",
               kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--exec", "a file (or -)", error)) return false;
                 o.exec = v;
                 return true;
               }},
    OptionSpec{"--scene", "NAME|INDEX", "start in that scene", kBoth, false,
               [](Options& o, const std::string& v, std::string&) { return o.scene = v, true; }},
    OptionSpec{"--edit", "SCENE",
               "open a scene in the editor (a name, an index, a file, or\nthe name of a new level); with --exec, run editor commands",
               kGame, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // An empty word would open no editor at all, and an option here was meant as one.
                 if (v.empty() || v.rfind("--", 0) == 0) {
                   error = "--edit needs a scene name, build index or file, got " +
                           (v.empty() ? std::string("\"\"") : "the option \"" + v + "\"");
                   return false;
                 }
                 o.edit = v;
                 return true;
               }},
    OptionSpec{"--seed", "N", "make every random generator deterministic", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // Unsigned, so whole() refuses "-1" while the full 64-bit range passes. 0 is a
                 // real seed, distinct from none because o.seed is an optional.
                 std::uint64_t seed = 0;
                 if (!whole(v, seed)) {
                   error = "--seed needs a whole number, got \"" + v + "\"";
                   return false;
                 }
                 o.seed = seed;
                 return true;
               }},
    OptionSpec{"--real-time", "", "run scripts on the wall clock", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.real_time = true; }},
    OptionSpec{"--windowed", "", "open in a window", kGame, false,
               [](Options& o, const std::string&, std::string&) { return o.windowed = true; }},
    OptionSpec{"--fullscreen", "", "open full screen", kGame, false,
               [](Options& o, const std::string&, std::string&) { return o.fullscreen = true; }},
    OptionSpec{"--resolution", "WxH", "window size, e.g. 1280x720", kGame, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // Splits at the first 'x': "1280x720" gives 1280 and 720. A second one, as in
                 // "1x2x3", stays in the height's part and makes whole() fail.
                 const size_t x = v.find('x');
                 int w = 0, h = 0;
                 // The npos test has to come first. Without it "800" would pass as 800 by 800,
                 // because npos + 1 wraps to 0 and both substr calls would return the whole word.
                 // Each side must lie between 1 and 16384.
                 if (x == std::string::npos || !whole(v.substr(0, x), w) || !whole(v.substr(x + 1), h) || w <= 0 ||
                     h <= 0 || w > 16384 || h > 16384) {
                   error = "--resolution needs WxH, e.g. 1280x720, got \"" + v + "\"";
                   return false;
                 }
                 o.resolution = std::make_pair(w, h);
                 return true;
               }},
    OptionSpec{"--metrics-port", "PORT", "dedicated server: serve /healthz, /readyz and /metrics over HTTP", kBoth, true,
               [](Options& o, const std::string& v, std::string& error) {
                 int port = -1;
                 if (!whole(v, port) || port < 0 || port > 65535) {
                   error = "--metrics-port needs a port number (0-65535), got \"" + v + "\"";
                   return false;
                 }
                 // The field is an optional, so port 0 counts as given and differs from leaving
                 // the endpoint off.
                 o.metrics_port = port;
                 return true;
               }},
    OptionSpec{"--metrics-address", "A", "where that endpoint listens (default 127.0.0.1)", kBoth, false,
               [](Options& o, const std::string& v, std::string&) { return o.metrics_address = v, true; }},
    OptionSpec{"--options-file", "FILE",
               "more options, one \"name = value\" a line (a regular file of at\nmost 64 KiB); read again on SIGHUP",
               kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--options-file", "a file", error)) return false;
                 // Stores the name alone; resolve_options reads the file after the whole command
                 // line has parsed.
                 o.options_file = v;
                 return true;
               }},
    OptionSpec{"--version", "", "print the version", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.show_version = true; }},
    OptionSpec{"--help", "", "print this text", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.show_help = true; }},
    // The list service (docs/running-servers.md), a process of its own.
    OptionSpec{"--list-service", "", "run the list service dedicated servers register with (no game)", kBoth, false,
               [](Options& o, const std::string&, std::string&) { return o.list_service = true; }},
    OptionSpec{"--http-address", "A", "where the list service listens (default 127.0.0.1)", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // The parse serves as a check here; the text itself is what gets stored.
                 if (!engine::os::Ipv4Address::parse(v)) {
                   error = "--http-address needs a dotted IPv4 address, got \"" + v + "\"";
                   return false;
                 }
                 o.http_address = v;
                 return true;
               }},
    OptionSpec{"--http-port", "PORT", "its HTTP port (default 8080; 0 picks a free one)", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 int port = -1;
                 if (!whole(v, port) || port < 0 || port > 65535) {
                   error = "--http-port needs a port number (0-65535), got \"" + v + "\"";
                   return false;
                 }
                 o.http_port = port;
                 return true;
               }},
    OptionSpec{"--trust-proxy", "A",
               "take a client's address from X-Forwarded-For when the request\ncomes from proxy A (repeatable)", kBoth,
               false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!engine::os::Ipv4Address::parse(v)) {
                   error = "--trust-proxy needs a dotted IPv4 address, got \"" + v + "\"";
                   return false;
                 }
                 // Appends instead of replacing, so proxies from the options file and from the
                 // command line add up.
                 o.trusted_proxies.push_back(v);
                 return true;
               }},
    OptionSpec{"--tls-certificate", "FILE", "serve HTTPS with this certificate (PEM, its chain after it)", kBoth,
               false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--tls-certificate", "a file", error)) return false;
                 o.tls_certificate_file = v;
                 return true;
               }},
    OptionSpec{"--tls-key", "FILE", "the certificate's private key (PEM)", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--tls-key", "a file", error)) return false;
                 o.tls_key_file = v;
                 return true;
               }},
    OptionSpec{"--relay", "A:P", "the TURN relay players host through (coturn); its secret from\n--relay-secret-file or IRONCOG_RELAY_SECRET",
               kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 // run_list_service parses the same text again, and this check is what ensures
                 // that it parses there.
                 if (!engine::os::Endpoint::parse(v)) {
                   error = "--relay needs a.b.c.d:port, got \"" + v + "\"";
                   return false;
                 }
                 o.relay = v;
                 return true;
               }},
    OptionSpec{"--relay-secret-file", "FILE", "the file holding the secret shared with the relay", kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--relay-secret-file", "a file", error)) return false;
                 o.relay_secret_file = v;
                 return true;
               }},
    // How requests to list services are secured (docs/running-servers.md).
    OptionSpec{"--ca-file", "FILE",
               "trust the certificate authorities in FILE (PEM) beside the\nsystem's, for https:// list services",
               kBoth, false,
               [](Options& o, const std::string& v, std::string& error) {
                 if (!not_empty(v, "--ca-file", "a file", error)) return false;
                 // Tested while parsing, so that a mistyped path ends the start with a clear
                 // message and does not wait for the first request that needs the file.
                 if (::access(v.c_str(), R_OK) != 0) {
                   error = "--ca-file: cannot read " + v;
                   return false;
                 }
                 o.online_trust.ca_file = v;
                 return true;
               }},
    OptionSpec{"--allow-plain-http", "", "let plain http:// to list services leave this machine\n(unencrypted)", kBoth,
               false, [](Options& o, const std::string&, std::string&) { return o.online_trust.allow_plain_http = true; }},
    // The match a dedicated server hosts.
    OptionSpec{kServerName, "NAME", "the name players see in their server list (10 letters kept)", kBoth, true,
               server_option<kServerName>},
    OptionSpec{kMap, "NAME", "snowy, hills, mountains, desert, forest or random (default snowy)", kBoth, true,
               server_option<kMap>},
    OptionSpec{kMaxPlayers, "N",
               "2 to the map's most: snowy 20, hills 9, mountains 14, desert 16,\nforest 25, random 10 (default 25); "
               "held on every map of the\nrotation, each map taking at most its own most",
               kBoth, true, server_option<kMaxPlayers>},
    OptionSpec{kBots, "N",
               "computer players (default 6; at most about half the players);\nheld on every map of the rotation, "
               "within what its players allow",
               kBoth, true, server_option<kBots>},
    OptionSpec{kMatchLength, "MIN", "1 to 30 minutes, or unlimited", kBoth, true, server_option<kMatchLength>},
    OptionSpec{kTeam, "", "a team match: two teams, no damage to team-mates, kills for the team", kBoth, true,
               server_option<kTeam>},
    OptionSpec{kPowerups, "", "power-ups on the map: repair, rapid fire, shield, speed", kBoth, true,
               server_option<kPowerups>},
    OptionSpec{kPort, "PORT", "the game port (default 28000)", kBoth, true, server_option<kPort>},
    OptionSpec{kWebSocketPort, "PORT", "also take players in browsers, over WebSocket on this TCP port\n(default: none)",
               kBoth, true, server_option<kWebSocketPort>},
    OptionSpec{kRegisterWith, "URL", "a list service to register with (https://host[:port]; repeatable)", kBoth, true,
               server_option<kRegisterWith>},
    OptionSpec{kAdvertise, "A[:P],...",
               "where the LAN advertisement goes (default: the broadcast address\nof every local network and the group "
               "224.0.0.224, port 47777)",
               kBoth, true, server_option<kAdvertise>},
};

// Marks where usage_text puts the second heading. Everything from this entry to the table's end
// appears under it, so match options belong after it and other options before it.
constexpr std::string_view kFirstMatchOption = kServerName;

// Must be kept in step with the table: a list service option missing here would be accepted
// without --list-service. The --list-service flag itself is left out, as it is what makes the
// others valid.
bool is_list_service_option(std::string_view name) {
  return name == "--http-address" || name == "--http-port" || name == "--trust-proxy" || name == "--relay" ||
         name == "--relay-secret-file" || name == "--tls-certificate" || name == "--tls-key";
}

// Names must match whole, so neither "--seed=5" nor a shortened name is found. The result points
// into the constexpr table and stays valid for the whole run; nullptr means there is no such
// option.
const OptionSpec* find_option(std::string_view name) {
  // The short form has no row of its own, so it does not show in the help text.
  if (name == "-h") name = "--help";
  for (const OptionSpec& spec : kOptions)
    if (spec.name == name) return &spec;
  return nullptr;
}

std::string program_name(Program program) { return program == Program::Game ? "ironcog" : "ironcog-server"; }

// "  --name VALUE" in a column of 24, then the help; its further lines under the first.
void add_usage_lines(std::string& out, const OptionSpec& spec) {
  std::string head = "  " + std::string(spec.name);
  if (!spec.value.empty()) head += " " + std::string(spec.value);
  // Pads to 24 columns, or by one space when the head is too long for that. "  --seed N" has 10
  // characters and gets 14 spaces; "  --relay-secret-file FILE" has 26 and gets one, so the help
  // never touches the value's name.
  head.resize(std::max<size_t>(head.size() + 1, 24), ' ');
  out += head;
  for (char c : spec.help) out += c == '\n' ? std::string("\n") + std::string(24, ' ') : std::string(1, c);
  out += "\n";
}

// Strips spaces, tabs and '\r' from both ends, so a file with CRLF line ends reads like any other.
// '\n' is not in the set because read_options_file has already split on it.
std::string trim(std::string_view t) {
  const auto first = t.find_first_not_of(" \t\r");
  // For blank text first is npos, and substr would throw out_of_range.
  if (first == std::string_view::npos) return std::string();
  // The count includes both ends: for "  ab " first is 2 and the last is 3, so 3 - 2 + 1 = 2
  // characters are kept.
  return std::string(t.substr(first, t.find_last_not_of(" \t\r") - first + 1));
}

}  // namespace

std::string usage_text(Program program) {
  std::string out;
  if (program == Program::Game) {
    out = "usage: ironcog [options]\n"
          "       ironcog filter [--symbols] TEXT...\n\n";
  } else {
    out = "usage: ironcog-server [options]\n"
          "  the dedicated server alone: --server and --headless are implied\n\n";
  }
  for (const OptionSpec& spec : kOptions) {
    // Leaves out what the program would refuse, by the same test as parse_options; ironcog-server
    // thus does not list --edit or --windowed.
    if (!(spec.programs & bit(program))) continue;
    if (spec.name == kFirstMatchOption)
      out += program == Program::Game ? "\n  dedicated server (with --server; stored as the lobby stores a host's choices):\n"
                                      : "\n  the match it hosts (stored as the lobby stores a host's choices):\n";
    add_usage_lines(out, spec);
  }
  return out;
}

std::string default_profile_dir() {
  // A variable that is set but empty counts as unset; otherwise the folder would become "/ironcog"
  // at the root. With neither variable, the folder is relative to the working directory.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/ironcog";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/ironcog";
  return ".ironcog";
}

// Works in two stages: the loop applies the options to o in the order given, then the checks below
// judge the result as a whole. The first failure returns nullopt, so a half-filled Options does
// not get out. The options file is not read here; o.options_file just carries its name.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string& error, Program program) {
  Options o;
  o.program = program;
  // With server already true, the match options pass in ironcog-server without the word --server.
  if (program == Program::Server) o.server = o.headless = true;
  // The first word decides. If it does not begin with a dash, the whole line belongs to a tool and
  // is kept unparsed, so a tool's own options such as --symbols are not looked up in the table. An
  // empty first word goes on to the loop and ends as an unknown option.
  if (program == Program::Game && !args.empty() && !args[0].empty() && args[0][0] != '-') {
    o.command = args;  // a tool: "ironcog filter ..."
    return o;
  }
  std::string server_option;  // the last option given that only a dedicated server takes
  std::string list_option;    // the last option given that only the list service takes
  // Kept apart from o.server, which is true in ironcog-server even if nobody typed --server. That
  // difference lets "ironcog-server --list-service" pass the check below.
  bool gave_server = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const OptionSpec* spec = find_option(a);
    if (!spec) {
      error = "unknown option \"" + a + "\"";
      return std::nullopt;
    }
    if (!(spec->programs & bit(program))) {
      error = a + " is not an option of " + program_name(program) + " (it draws nothing)";
      return std::nullopt;
    }
    std::string value;
    if (!spec->value.empty()) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value (" + std::string(spec->value) + ")";
        return std::nullopt;
      }
      // The word is taken as it is, even with a leading dash, so that "--exec -" can mean standard
      // input. Advancing i keeps the loop from reading the value as the next option.
      value = args[++i];
    }
    if (!spec->apply(o, value, error)) return std::nullopt;
    if (spec->needs_server) server_option = a;
    if (is_list_service_option(spec->name)) list_option = a;
    if (spec->name == "--server") gave_server = true;
  }
  if (!server_option.empty() && !o.server) {
    error = server_option + " is for the dedicated server (--server)";
    return std::nullopt;
  }
  // Fields with defaults, such as http_port, do not show whether they were given, hence the name
  // remembered by the loop.
  if (!list_option.empty() && !o.list_service) {
    error = list_option + " is for the list service (--list-service)";
    return std::nullopt;
  }
  // The two tests differ when exactly one of the files was given; both or neither is accepted. An
  // empty name cannot confuse this, as the table refuses it.
  if (o.tls_certificate_file.empty() != o.tls_key_file.empty()) {
    error = "HTTPS needs both --tls-certificate and --tls-key";
    return std::nullopt;
  }
  if (o.list_service) {
    // The list service is a process of its own, not a server's part.
    if (gave_server || !server_option.empty()) {
      error = (gave_server ? std::string("--server") : server_option) + " is for a dedicated server, not the list service";
      return std::nullopt;
    }
    // Clears what ironcog-server implied at the top, and a --headless that was typed.
    o.server = o.headless = false;
  }
  // Needs the complete settings, since limits such as the most players depend on the map, which
  // may be given later on the line.
  if (!lobby::check_server_settings(o.server_settings, error)) return std::nullopt;
  // A server's token must not cross the network in the clear unless the operator says so.
  for (const std::string& text : o.server_settings.register_with) {
    const auto url = engine::http::parse_url(text, error);
    // Placed after the loop because online_trust must be final: --allow-plain-http may follow
    // --register-with.
    if (url && !engine::http::plain_http_allowed(*url, o.online_trust)) {
      error = "--register-with " + text + ": " + engine::http::plain_http_refusal(*url);
      return std::nullopt;
    }
  }
  return o;
}

// Works in two steps: the bytes are read up to the cap and the descriptor is closed in one place,
// then the lines become words in the form parse_options takes. Names are checked for their shape
// here, and whether such an option exists is left to parse_options. error must be empty on entry,
// because it also tells the second step whether the first one failed.
std::optional<std::vector<std::string>> read_options_file(const std::string& path, std::string& error) {
  // Opened first and checked on the open file, so that what is checked is what is read; a
  // FIFO or a device must not block or stream for ever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read the options file " + path;
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "the options file " + path + " is not a regular file";
  } else if (std::size_t(st.st_size) > kMaxOptionsFileBytes) {
    error = "the options file " + path + " is larger than " + std::to_string(kMaxOptionsFileBytes / 1024) + " KiB";
  } else {
    // One byte more than the cap tells a file that grew since it was checked.
    text.resize(kMaxOptionsFileBytes + 1);
    std::size_t got = 0;
    // read may return fewer bytes than asked for, so this goes on until it returns 0 at the end of
    // the file or the buffer is full. A negative n has to be caught before the addition, where the
    // cast would turn it into a huge count.
    for (ssize_t n = 0; got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) != 0;) {
      if (n < 0) {
        error = "cannot read the options file " + path;
        // Leaves the loop and not the function, so the descriptor is still closed below.
        break;
      }
      got += std::size_t(n);
    }
    // Cuts off the zero bytes that resize put beyond the data; they would otherwise be parsed as
    // part of the text.
    text.resize(got);
    // A file of exactly 65536 bytes passes; 65537 bytes in the buffer mean that it is over the
    // cap.
    if (error.empty() && got > kMaxOptionsFileBytes)
      error = "the options file " + path + " is larger than " + std::to_string(kMaxOptionsFileBytes / 1024) + " KiB";
  }
  ::close(fd);
  if (!error.empty()) return std::nullopt;

  std::vector<std::string> words;
  std::size_t start = 0;
  // number also counts blank and comment lines, as continue still runs the increment, so a message
  // gives the line an editor would show.
  for (int number = 1; start < text.size(); ++number) {
    // A last line without '\n' makes find return npos; min turns that into the text's size, and
    // start then lands past the end and stops the loop.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string line = trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    // A '#' starts a comment just as the first character of a trimmed line: "scene = a # b" keeps
    // "a # b" as its value.
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    // Without '=' eq is npos and the whole line becomes the name, which is how a flag is written.
    // The first '=' splits, so "scene = a=b" gives the value "a=b".
    const std::string name = trim(std::string_view(line).substr(0, eq));
    // The name must begin with a lower-case letter, so a line written as "--seed = 1" is refused
    // here and does not turn into "----seed".
    const bool named = !name.empty() && name[0] >= 'a' && name[0] <= 'z' &&
                       name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos;
    // resolve_options reads a single file, so naming another one inside it would have no effect;
    // it is refused instead.
    if (!named || name == "options-file") {
      error = path + ":" + std::to_string(number) + ": expected \"name = value\" with an option's name, got \"" + line + "\"";
      return std::nullopt;
    }
    words.push_back("--" + name);
    // An empty value is pushed as an empty word too. If it were dropped after "exec =",
    // parse_options would take the next line's name as the value. A flag given a value, as in
    // "headless = yes", leaves "yes" as a separate word, which is reported as an unknown option.
    if (eq != std::string::npos) words.push_back(trim(std::string_view(line).substr(eq + 1)));
  }
  return words;
}

// The first parse finds the options file and also checks the typed words by themselves. They must
// therefore be valid without the file: in ironcog, --map needs --server on the command line even
// when the file says "server".
std::optional<Options> resolve_options(const std::vector<std::string>& args, std::string& error, Program program) {
  auto options = parse_options(args, error, program);
  if (!options || options->options_file.empty()) return options;
  auto words = read_options_file(options->options_file, error);
  if (!words) return std::nullopt;
  // A later word overwrites an earlier one: "seed = 1" in the file and --seed 2 typed become
  // --seed 1 --seed 2, and the seed is 2. A flag set in the file cannot be unset this way, and
  // repeatable options such as --trust-proxy collect from both.
  words->insert(words->end(), args.begin(), args.end());
  // Starts again from a fresh Options, so a --trust-proxy typed once is stored once although args
  // is parsed twice.
  return parse_options(*words, error, program);
}

}  // namespace app
