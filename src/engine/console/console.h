// The command console: runs one command a line from a script (`ironcog --exec FILE`)
// against the running engine. Scripts, the end-to-end tests and the tools depend on its
// words and outputs; docs/console.md is the reference. Printing commands write one line
// each to the output stream; errors go to the log.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Input;

class Console {
 public:
  // What a command returns: done, a bad command (exit 2), or the script ends with a code.
  struct Outcome {
    enum Kind { Ok, Bad, Exit } kind = Ok;
    int code = 0;
    std::string message;  // for Bad: what was wrong
    static Outcome ok() { return {}; }
    static Outcome bad(std::string why) { return {Bad, 2, std::move(why)}; }
    static Outcome exit(int code) { return {Exit, code, {}}; }
  };
  using Command = std::function<Outcome(Console&, const std::vector<std::string>& args)>;

  // The most one command may ask for, so that a slip of the keyboard ("run 1e12") ends:
  // an hour of play, as many frames at 60 a second, and a virtual step large enough to
  // move the clock yet no longer than a second.
  static constexpr double kMaxRunSeconds = 3600;
  static constexpr int kMaxFrames = 216000;
  static constexpr double kMinStep = 1e-4;
  static constexpr double kMaxStep = 1;
  // The longest line a script may have.
  static constexpr std::size_t kMaxLineBytes = 64 * 1024;

  Console(Engine& engine, std::ostream& out);

  // Adds or replaces a command (the application adds those that need the window or the
  // interface: "click", "screenshot").
  void add_command(const std::string& name, Command command);
  bool has_command(const std::string& name) const { return commands_.count(name) != 0; }

  // Runs a whole script; returns the process exit code (the end of the script is quit 0,
  // a script that cannot be read to its end is 2). A UTF-8 byte-order mark is skipped.
  int run_script(std::istream& in, const std::string& label);
  // Runs one line; `label` and `line_number` name it in errors.
  Outcome execute(const std::string& line, const std::string& label = "console", int line_number = 0);

  // Splits a line into words: spaces separate, "double quotes" group (with \" and \\),
  // '#' outside quotes starts a comment. Returns nothing on an unterminated quote.
  static std::optional<std::vector<std::string>> split(const std::string& line);

  // ---- helpers for commands ------------------------------------------------------------
  Engine& engine() { return engine_; }
  std::ostream& out() { return out_; }
  void print(const std::string& line);
  // OBJECT: a global name of an active object, optionally followed by /child/names (inactive
  // children included), or a /root/path.
  GameObject* resolve(const std::string& path) const;
  Input* input() const;
  // Commands that run for a time: the bad outcome when so long would take more than
  // kMaxFrames frames (on the virtual clock, at a small step), else nothing.
  std::optional<Outcome> beyond_frame_limit(double seconds) const;

 private:
  void add_builtin_commands();
  void add_scene_and_time_commands();
  void add_input_commands();
  void add_object_commands();
  void add_wait_commands();
  void add_pref_commands();
  void add_script_commands();
  Engine& engine_;
  std::ostream& out_;
  std::map<std::string, Command> commands_;
};

}  // namespace engine
