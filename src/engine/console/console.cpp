/*
 * Drives the engine from lines of text, so that a script can load scenes, run frames, feed input,
 * read and set fields and check results. run_script reads a stream line by line and hands each
 * line to execute, which splits it into words, finds the handler registered under the first word
 * and calls it with the rest. The handler answers with an Outcome: Ok lets the script go on, Bad
 * is logged and ends it, and Exit ends it with a chosen code. Handlers keep no state between
 * commands; what one line changes in the engine is what later lines see. Objects are therefore
 * looked up afresh by path in each command, and on each check of a wait.
 */
#include "engine/console/console.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "engine/prefs/preference_store.h"

namespace engine {

namespace {

using Outcome = Console::Outcome;
using Args = std::vector<std::string>;

// "Class.member" -> the component and the member name.
struct Member {
  // Points into the live object and is not owned. It is used within the command, or the single
  // check of a wait, that resolved it, and is not kept across frames.
  Component* component = nullptr;
  std::string name;
};

// Splits at the first dot: "Timer.left" gives the component Timer and the name "left", while
// "A.b.c" gives A and "b.c". Whether the component has such a member is left to the caller, since
// the name may be a field, an operation or a routine. On failure the reason is in `why`.
std::optional<Member> resolve_member(Console& c, const std::string& object, const std::string& dotted,
                                     std::string& why) {
  GameObject* o = c.resolve(object);
  if (!o) {
    why = "no object \"" + object + "\"";
    return std::nullopt;
  }
  const size_t dot = dotted.find('.');
  // Both halves must be non-empty: ".left" has its dot at 0, and "Timer." has it at 5 with a size
  // of 6.
  if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size()) {
    why = "expected CLASS.MEMBER, got \"" + dotted + "\"";
    return std::nullopt;
  }
  const std::string cls = dotted.substr(0, dot);
  Component* comp = o->get_component(cls);
  if (!comp) {
    why = "\"" + object + "\" has no component " + cls;
    return std::nullopt;
  }
  return Member{comp, dotted.substr(dot + 1)};
}

// Decides the branch in compare: a value that yields a number here is compared as one, whatever
// its exact type.
std::optional<double> as_number(const Value& v) { return v.as_double(); }

// A command's usage line as its error when it was given too few or too many words.
std::optional<Console::Outcome> usage_error(const Args& a, size_t min, size_t max, const char* usage) {
  // The words counted exclude the command's own name, so "run 2" has a size of 1. Both limits are
  // inclusive.
  if (a.size() < min || a.size() > max) return Console::Outcome::bad(std::string("usage: ") + usage);
  return std::nullopt;
}

// Runs frames paced at 60 a second of wall time until `done` holds (checked before each
// frame) or SECONDS pass: the outcome when the wait ended early (done, or the game quit),
// none on a time-out. On the virtual clock the SECONDS are its own, not the wall's, so that a
// script's outcome never depends on how fast the machine runs its frames.
template <class Done>
std::optional<Console::Outcome> wait_paced(Console& c, const std::string& seconds, const char* word, Done done) {
  char* end = nullptr;
  const double limit = std::strtod(seconds.c_str(), &end);
  // Refuses a word with no number at its start, one with anything after the number ("5s"), and one
  // outside 0 to 86400. The negated test is what catches NaN, for which `limit < 0` would be
  // false.
  if (end == seconds.c_str() || *end || !(limit >= 0) || limit > 86400)
    return Console::Outcome::bad(std::string(word) + ": SECONDS must be a number");
  const auto frame = std::chrono::duration<double>(1.0 / 60);
  const Clock& clock = c.engine().clock();
  const double deadline = clock.real_time_since_startup() + limit;
  for (;;) {
    // Tested before the deadline, so a condition that came true in the last frame still counts,
    // and a limit of 0 makes exactly one check without running a frame.
    if (done()) return Console::Outcome::ok();
    if (clock.real_time_since_startup() >= deadline) return std::nullopt;
    const auto frame_start = std::chrono::steady_clock::now();
    c.engine().run_frame();
    // A quit during the frame ends the wait with the game's own exit code, even if the condition
    // has just become true.
    if (c.engine().quit_requested()) return Console::Outcome::exit(c.engine().exit_code());
    // Measured from the start of this frame, so the time the frame took is part of its 1/60 s. A
    // frame that overran goes on without a sleep, and the lost time is not caught up.
    std::this_thread::sleep_until(frame_start + frame);
  }
}

// The text a widget or 3D text shows: its first component with a "text" field.
std::optional<std::string> shown_text(const GameObject& o) {
  // A "text" field of another type does not end the search; a later component may still have a
  // string one.
  for (auto& comp : o.components())
    if (const FieldInfo* f = comp->class_info().field("text"); f && f->type.type == ValueType::String)
      return f->get(*comp).to_display();
  return std::nullopt;
}

// Depth first, each object before its children; the parent's own text is not printed. An object
// without text still adds its name to the path, so a Label inside a textless Row1 comes out as
// "Row1/Label: ...".
void print_texts_below(Console& c, const GameObject& parent, const std::string& prefix) {
  for (Transform* child : parent.transform().children()) {
    const GameObject& o = child->game_object();
    // Leaves out the whole subtree, not just this object.
    if (!o.active_in_hierarchy()) continue;
    const std::string path = prefix + o.name();
    if (auto text = shown_text(o)) c.print(path + ": " + *text);
    print_texts_below(c, o, path + "/");
  }
}

// Compares a field value with a console word under one of == != < <= > >=.
std::optional<bool> compare(const Value& actual, const std::string& op, const std::string& word, std::string& why) {
  // No value means that the comparison could not be made, with the reason in `why`; that is
  // different from a comparison that is false. The operator is checked first, so the branches
  // below can treat their last case as the one operator left.
  const auto known = op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=";
  if (!known) {
    why = "unknown comparison \"" + op + "\"";
    return std::nullopt;
  }
  // For a numeric field the word must be a number too: there is no fall back to comparing texts.
  if (auto a = as_number(actual)) {
    auto parsed = parse_value(word, ValueType::Double);
    if (!parsed) {
      why = "\"" + word + "\" is not a number";
      return std::nullopt;
    }
    const double b = parsed->get<double>();
    // Floats compare at their own precision: 0.1 written in a script equals a float 0.1.
    const double x = actual.is<float>() ? double(float(*a)) : *a;
    // Both sides are rounded to float. A float 0.1 widened to double is about 0.10000000149, so
    // against the double 0.1 it would fail == and pass >.
    const double y = actual.is<float>() ? double(float(b)) : b;
    if (op == "==") return x == y;
    if (op == "!=") return x != y;
    if (op == "<") return x < y;
    if (op == "<=") return x <= y;
    if (op == ">") return x > y;
    return x >= y;
  }
  // Among the values that are not numbers, only strings have an order. It goes by bytes, not by
  // alphabet: "Zoe" < "adam" holds, because 'Z' is 90 and 'a' is 97.
  if (op != "==" && op != "!=") {
    if (auto s = actual.as_string()) {
      const int cmp = s->compare(word);
      if (op == "<") return cmp < 0;
      if (op == "<=") return cmp <= 0;
      if (op == ">") return cmp > 0;
      return cmp >= 0;
    }
    why = "values of this kind only compare with == and !=";
    return std::nullopt;
  }
  bool equal;
  // These are compared as values: the word is parsed to the field's own type, so it need not be
  // written the way to_display would write it.
  if (actual.is<bool>() || actual.is<Vec2>() || actual.is<Vec3>() || actual.is<Color>() || actual.is<Quat>()) {
    auto parsed = parse_value(word, actual.type());
    if (!parsed) {
      why = "\"" + word + "\" is not a " + std::string(to_string(actual.type()));
      return std::nullopt;
    }
    equal = actual == *parsed;
  } else if (actual.is<ObjectRef>() || actual.is<ComponentRef>() || actual.is_none()) {
    // A reference is matched by the object's name, not its path, so any object of that name will
    // do. The word "null" stands for no object, and so cannot match an object that is itself named
    // "null".
    GameObject* o = actual.as_object();
    equal = word == "null" ? o == nullptr : (o && o->name() == word);
  } else {
    equal = actual.to_display() == word;
  }
  // Just == and != get this far; the ordering operators have all returned above.
  return op == "==" ? equal : !equal;
}

// Words are joined by one space each, whatever stood between them in the line; spaces inside a
// quoted word are kept. `echo a   "b  c"` gives "a b  c".
std::string join(const Args& args, size_t from) {
  std::string out;
  for (size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    out += args[i];
  }
  return out;
}

// The type is part of the text, so the integer 5 (int 5) and the string 5 (string "5") can be told
// apart in a dump.
std::string format_stored(const PreferenceStore::Stored& v) {
  if (auto* i = std::get_if<std::int32_t>(&v)) return "int " + std::to_string(*i);
  return "string \"" + std::get<std::string>(v) + "\"";
}

// A number of seconds from `least` to `most`.
std::optional<double> parse_seconds(const std::string& s, double least, double most) {
  auto v = parse_value(s, ValueType::Double);
  if (!v) return std::nullopt;
  const double d = v->get<double>();
  // Both ends are allowed. Written as a negated range so that NaN, which fails every comparison,
  // is refused as well.
  if (!(d >= least && d <= most)) return std::nullopt;
  return d;
}

// A stream writes up to six significant digits and no trailing zeros: 0.5 stays "0.5", where
// std::to_string would give "0.500000".
std::string number_text(double d) {
  std::ostringstream out;
  out << d;
  return out.str();
}

}  // namespace

// The engine and the stream are borrowed and must outlive the console. The built-in commands are
// in place once the constructor returns.
Console::Console(Engine& engine, std::ostream& out) : engine_(engine), out_(out) { add_builtin_commands(); }

// A name already taken gets the new command, so a caller can replace a built-in one.
void Console::add_command(const std::string& name, Command command) { commands_[name] = std::move(command); }

// Flushed at each line, so that whoever reads the output through a pipe sees it while the script
// is still running.
void Console::print(const std::string& line) { out_ << line << '\n' << std::flush; }

GameObject* Console::resolve(const std::string& path) const { return engine_.scene().resolve(path); }

// Null when the engine has no input system; the input commands check for it and fail with a
// message.
Input* Console::input() const { return engine_.system<Input>(); }

// No value means that the run may go ahead. On the virtual clock a span of time costs seconds /
// step frames, so a limit on seconds alone would not bound the work.
std::optional<Console::Outcome> Console::beyond_frame_limit(double seconds) const {
  const Clock& clock = engine_.clock();
  if (clock.mode() != Clock::Mode::Virtual) return std::nullopt;  // the wall clock paces the frames
  // Part of a frame counts as a whole one: 3.5 becomes 4. The small subtraction keeps a rounding
  // error in the division from adding a frame: 3.0000000000000004 counts as 3, not 4.
  const double frames = std::ceil(seconds / clock.virtual_step() - 1e-9);
  if (frames <= kMaxFrames) return std::nullopt;
  return Outcome::bad(number_text(seconds) + " s at a step of " + number_text(clock.virtual_step()) + " s is " +
                      std::to_string(static_cast<long long>(frames)) + " frames; a command runs at most " + std::to_string(kMaxFrames));
}

// Splits on blanks outside double quotes. Quotes may open in the middle of a word and join on to
// it: `ab"c d"` is the single word `abc d`. An empty line or a mere comment gives an empty list,
// while a quote left open gives no value.
std::optional<std::vector<std::string>> Console::split(const std::string& line) {
  std::vector<std::string> words;
  std::string current;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (quoted) {
      if (ch == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        current += line[++i];
      } else if (ch == '"') {
        quoted = false;
      } else {
        current += ch;
      }
      continue;
    }
    // Reached outside quotes only, so a quoted # is plain text. It also cuts a word short: `a#b`
    // gives "a", which is added after the loop.
    if (ch == '#') break;
    if (ch == '"') {
      quoted = true;
      // Set at the opening quote rather than at the first character, so that "" counts as a word,
      // an empty argument.
      in_word = true;
    } else if (ch == ' ' || ch == '\t' || ch == '\r') {
      if (in_word) words.push_back(std::move(current));
      // A moved-from string has no specified content, so it is cleared before the next word is
      // built.
      current.clear();
      in_word = false;
    } else {
      current += ch;
      in_word = true;
    }
  }
  // A quote cannot run on to the next line, as each line is split by itself.
  if (quoted) return std::nullopt;
  if (in_word) words.push_back(std::move(current));
  return words;
}

// Runs one line and does not let a std::exception from a command escape: it becomes a Bad outcome.
// `label` and `line_number` serve only to say where an error was.
Console::Outcome Console::execute(const std::string& line, const std::string& label, int line_number) {
  // A command acts on this console's engine, whichever engine ran last.
  Engine::Scope scope(engine_);
  const std::string where = label + ":" + std::to_string(line_number);
  auto words = split(line);
  Outcome result;
  if (!words) {
    result = Outcome::bad("unterminated quote");
  } else if (words->empty()) {
    // Blank lines and comments succeed without a command.
    return Outcome::ok();
  } else {
    auto it = commands_.find(words->front());
    if (it == commands_.end()) {
      result = Outcome::bad("unknown command \"" + words->front() + "\"");
    } else {
      const Args args(words->begin() + 1, words->end());
      try {
        result = it->second(*this, args);
      } catch (const std::exception& e) {
        result = Outcome::bad(e.what());
      }
    }
  }
  // Only Bad is logged here. A failed expectation is an Exit, and its command has already printed
  // the reason.
  if (result.kind == Outcome::Bad) log_error(where + ": " + result.message);
  return result;
}

namespace {

// A last line without a newline is still a Line; End means that not a single byte was left. "a\nb"
// reads as Line, Line, End.
enum class LineRead { Line, End, TooLong };

// One line of at most Console::kMaxLineBytes, without its end; a line that goes on past the
// limit is not read further (a device like /dev/zero never ends one).
LineRead read_line(std::istream& in, std::string& line) {
  line.clear();
  char ch;
  bool any = false;
  while (in.get(ch)) {
    any = true;
    if (ch == '\n') return LineRead::Line;
    // Tested after the newline and before the byte is added, so a line of exactly kMaxLineBytes
    // passes and the next byte makes it too long.
    if (line.size() == Console::kMaxLineBytes) return LineRead::TooLong;
    line.push_back(ch);
  }
  return any ? LineRead::Line : LineRead::End;
}

}  // namespace

// Returns the script's exit code: 0 when all lines ran, 2 when the input could not be read
// properly, otherwise the code of the first outcome that is not Ok. Nothing after that line is
// run.
int Console::run_script(std::istream& in, const std::string& label) {
  std::string line;
  int number = 0;
  for (LineRead read; (read = read_line(in, line)) != LineRead::End;) {
    ++number;
    if (read == LineRead::TooLong) {
      log_error(label + ":" + std::to_string(number) + ": a line longer than " + std::to_string(kMaxLineBytes) +
                " bytes");
      return 2;
    }
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    if (number == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    Outcome r = execute(line, label, number);
    if (r.kind != Outcome::Ok) return r.code;
    // The game itself may have asked to quit during frames the command ran. The lines that follow
    // are then skipped.
    if (engine_.quit_requested()) return engine_.exit_code();
  }
  // read_line gives End for a read error as well as for the real end of the input; this tells them
  // apart.
  if (in.bad()) {
    log_error(label + ": cannot be read to its end");
    return 2;
  }
  return 0;
}

// The order of the groups does not matter as long as their names differ: a name registered twice
// would silently keep the later command.
void Console::add_builtin_commands() {
  add_scene_and_time_commands();
  add_input_commands();
  add_object_commands();
  add_wait_commands();
  add_pref_commands();
  add_script_commands();
}

// The scene and the clock: scenes loaded, frames run, the virtual step set.
void Console::add_scene_and_time_commands() {
  add_command("scenes", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 0, 0, "scenes")) return *bad;
    const auto& list = c.engine().scenes().build_list();
    for (size_t i = 0; i < list.size(); ++i) c.print(std::to_string(i) + " " + list[i].name);
    return Outcome::ok();
  });

  add_command("scene", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "scene INDEX|NAME")) return *bad;
    auto index = parse_value(a[0], ValueType::Int);
    // A word is an index only if it is all digits and parses as an Int. "2" loads build index 2,
    // while "-1" and "Level2" are looked up as names, so a scene named "2" can be reached only by
    // its index.
    const bool ok = index && a[0].find_first_not_of("0123456789") == std::string::npos
                        ? c.engine().scenes().load_now(index->get<std::int32_t>())
                        : c.engine().scenes().load_now(a[0]);
    if (!ok) return Outcome::bad("scene \"" + a[0] + "\" cannot be loaded");
    // Gives the new scene a frame before the next command looks at it.
    c.engine().run_frame();
    return Outcome::ok();
  });

  add_command("run", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "run SECONDS")) return *bad;
    auto s = parse_seconds(a[0], 0, kMaxRunSeconds);
    if (!s) return Outcome::bad("\"" + a[0] + "\" is not a number of seconds from 0 to " + number_text(kMaxRunSeconds));
    // The range check above bounds the seconds, this one the frames, which depend on the current
    // step: 100 s is 1000 frames at a step of 0.1 but 100000 at 0.001.
    if (auto bad = c.beyond_frame_limit(*s)) return *bad;
    c.engine().run_for(*s);
    return Outcome::ok();
  });

  add_command("frames", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "frames N")) return *bad;
    auto n = parse_value(a[0], ValueType::Int);
    if (!n || n->get<std::int32_t>() < 0 || n->get<std::int32_t>() > kMaxFrames)
      return Outcome::bad("\"" + a[0] + "\" is not a number of frames from 0 to " + std::to_string(kMaxFrames));
    c.engine().run_frames(n->get<std::int32_t>());
    return Outcome::ok();
  });

  add_command("step", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "step SECONDS")) return *bad;
    auto s = parse_seconds(a[0], kMinStep, kMaxStep);
    if (!s)
      return Outcome::bad("\"" + a[0] + "\" is not a step from " + number_text(kMinStep) + " to " +
                          number_text(kMaxStep) + " seconds");
    // beyond_frame_limit divides by this step, so a smaller one also shortens the longest `run`
    // that is accepted.
    c.engine().clock().set_virtual_step(*s);
    return Outcome::ok();
  });
}

// Scripted input: keys pressed, held and released; axes held at a value.
void Console::add_input_commands() {
  // Makes one handler for three commands that differ only in the Input method called. `usage` is
  // captured as a bare pointer, so it must be a string literal or something else that outlives the
  // console.
  auto key_command = [](const char* usage, void (Input::*action)(Key)) {
    return [usage, action](Console& c, const Args& a) {
      if (auto bad = usage_error(a, 1, 1, usage)) return *bad;
      auto key = key_from_name(a[0]);
      if (!key) return Outcome::bad("unknown key \"" + a[0] + "\"");
      Input* in = c.input();
      if (!in) return Outcome::bad("no input system");
      (in->*action)(*key);
      return Outcome::ok();
    };
  };
  add_command("key", key_command("key NAME", &Input::press_key));
  add_command("hold", key_command("hold NAME", &Input::hold_key));
  add_command("release", key_command("release NAME", &Input::release_key));

  add_command("axis", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 2, 2, "axis NAME VALUE")) return *bad;
    if (!Input::is_axis_name(a[0]))
      return Outcome::bad("unknown axis \"" + a[0] + "\" (Horizontal, Vertical, shoot, H or V)");
    auto v = parse_value(a[1], ValueType::Float);
    // Infinity and NaN are refused here, so an axis is never held at either of them from a script.
    if (!v || !std::isfinite(v->get<float>())) return Outcome::bad("\"" + a[1] + "\" is not a number");
    Input* in = c.input();
    if (!in) return Outcome::bad("no input system");
    in->set_axis_override(a[0], v->get<float>());
    return Outcome::ok();
  });
}

// Objects: operations called and routines started on them, fields read, set and expected,
// what they show.
void Console::add_object_commands() {
  add_command("call", [](Console& c, const Args& a) {
    // No upper limit, as the number of arguments depends on the operation.
    if (a.size() < 2) return Outcome::bad("usage: call OBJECT CLASS.OPERATION [ARGS...]");
    std::string why;
    auto m = resolve_member(c, a[0], a[1], why);
    if (!m) return Outcome::bad(why);
    // Looked up before the call to give an unknown name its own message, and to learn below
    // whether there is a result to print.
    const OperationInfo* op = m->component->class_info().operation(m->name);
    if (!op) return Outcome::bad(m->component->class_name() + " has no operation \"" + m->name + "\"");
    // Each argument goes on as a string value; this command checks neither their number nor their
    // types.
    std::vector<Value> args(a.begin() + 2, a.end());
    Value result;
    if (!call_operation(*m->component, m->name, args, &result))
      return Outcome::bad("call " + a[1] + " failed");
    if (op->result.type != ValueType::None) c.print(result.to_display());
    return Outcome::ok();
  });

  add_command("start", [](Console& c, const Args& a) {
    if (a.size() < 2) return Outcome::bad("usage: start OBJECT CLASS.ROUTINE [ARGS...]");
    std::string why;
    auto m = resolve_member(c, a[0], a[1], why);
    if (!m) return Outcome::bad(why);
    std::vector<Value> args(a.begin() + 2, a.end());
    // Runs no frame itself; a script that needs the routine to progress must follow with `run`,
    // `frames` or a wait.
    if (!start_routine_by_name(*m->component, m->name, args)) return Outcome::bad("start " + a[1] + " failed");
    return Outcome::ok();
  });

  add_command("get", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 2, 2, "get OBJECT CLASS.FIELD")) return *bad;
    std::string why;
    auto m = resolve_member(c, a[0], a[1], why);
    if (!m) return Outcome::bad(why);
    auto v = get_field(*m->component, m->name);
    if (!v) return Outcome::bad(m->component->class_name() + " has no field \"" + m->name + "\"");
    c.print(v->to_display());
    return Outcome::ok();
  });

  add_command("set", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 3, 3, "set OBJECT CLASS.FIELD VALUE")) return *bad;
    std::string why;
    auto m = resolve_member(c, a[0], a[1], why);
    if (!m) return Outcome::bad(why);
    // The new value is handed over as a string, whatever the field's type. One with spaces must be
    // quoted in the script to arrive as a single word.
    if (!set_field(*m->component, m->name, Value(a[2]))) return Outcome::bad("set " + a[1] + " failed");
    return Outcome::ok();
  });

  add_command("expect", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 4, 4, "expect OBJECT CLASS.FIELD OP VALUE")) return *bad;
    std::string why;
    auto m = resolve_member(c, a[0], a[1], why);
    if (!m) return Outcome::bad(why);
    auto v = get_field(*m->component, m->name);
    if (!v) return Outcome::bad(m->component->class_name() + " has no field \"" + m->name + "\"");
    auto result = compare(*v, a[2], a[3], why);
    // A comparison that cannot be made, such as a word that is no number against a numeric field,
    // is an error in the script and is logged. One that is merely false is printed and exits with
    // 1.
    if (!result) return Outcome::bad(why);
    if (!*result) {
      c.print("expect failed: " + a[0] + " " + a[1] + " is " + v->to_display() + ", expected " + a[2] + " " + a[3]);
      return Outcome::exit(1);
    }
    return Outcome::ok();
  });

  // Every text shown below PATH, in hierarchy order, as "child/path: text" (a list's rows,
  // a scoreboard).
  add_command("texts", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "texts PATH")) return *bad;
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    // The empty prefix makes the printed paths relative to PATH.
    print_texts_below(c, *o, "");
    return Outcome::ok();
  });

  // Unlike `texts`, this does not ask whether the object is active, so a hidden object's text can
  // be read too.
  add_command("text", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "text PATH")) return *bad;
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    auto shown = shown_text(*o);
    if (!shown) return Outcome::bad("\"" + a[0] + "\" shows no text");
    c.print(*shown);
    return Outcome::ok();
  });

  add_command("expect-text", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 2, 2, "expect-text PATH TEXT")) return *bad;
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    auto shown = shown_text(*o);
    if (!shown) return Outcome::bad("\"" + a[0] + "\" shows no text");
    // The whole text must match, including case and spaces.
    if (*shown == a[1]) return Outcome::ok();
    c.print("expect failed: " + a[0] + " shows \"" + *shown + "\", expected \"" + a[1] + "\"");
    return Outcome::exit(1);
  });

  add_command("expect-active", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 2, 2, "expect-active PATH true|false")) return *bad;
    GameObject* o = c.resolve(a[0]);
    // A missing object is an error here, whereas `wait-active` counts it as hidden.
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    auto want = parse_value(a[1], ValueType::Bool);
    if (!want) return Outcome::bad("\"" + a[1] + "\" is not true or false");
    if (o->active_in_hierarchy() == want->get<bool>()) return Outcome::ok();
    c.print("expect failed: " + a[0] + " is " + (o->active_in_hierarchy() ? "active" : "not active"));
    return Outcome::exit(1);
  });

  add_command("active", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "active PATH")) return *bad;
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    c.print(o->active_in_hierarchy() ? "true" : "false");
    return Outcome::ok();
  });
}

// Waits for a condition, frame by frame.
void Console::add_wait_commands() {
  // Runs frames, paced at 60 a second of wall time (other processes on the network run in
  // real time), until the condition holds; a time-out (in the engine's clock) fails as
  // `expect` does. The object may appear only while waiting.
  add_command("wait-until", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 5, 5, "wait-until OBJECT CLASS.FIELD OP VALUE SECONDS")) return *bad;
    // Reported on a time-out if no value was ever read. If the object goes away later, the last
    // value read stays.
    std::string last = "missing";
    // Carries an error out of the lambda, which can only answer true or false.
    std::optional<Outcome> broken;
    auto outcome = wait_paced(c, a[4], "wait-until", [&] {
      std::string why;
      auto m = resolve_member(c, a[0], a[1], why);
      // A failed lookup means "not yet", whatever the reason, so the wait goes on and `why` is
      // dropped.
      if (!m) return false;
      auto v = get_field(*m->component, m->name);
      if (!v) broken = Outcome::bad(m->component->class_name() + " has no field \"" + m->name + "\"");
      auto result = v ? compare(*v, a[2], a[3], why) : std::nullopt;
      if (v && !result) broken = Outcome::bad(why);
      // Waiting cannot give a class a new field or mend a bad operator, so true is returned just
      // to stop the loop.
      if (broken) return true;
      last = v->to_display();
      return *result;
    });
    // Must come before `outcome`: wait_paced takes the true returned for an error as success and
    // reports Ok.
    if (broken) return *broken;
    // Set when the condition held, when the game quit or when SECONDS was not valid. Only a
    // time-out goes on to the message below.
    if (outcome) return *outcome;
    c.print("expect failed: " + a[0] + " " + a[1] + " is " + last + " after " + a[4] + " s, expected " + a[2] + " " + a[3]);
    return Outcome::exit(1);
  });

  // The same wait for an object being shown (active in the hierarchy) or hidden; a missing
  // object counts as hidden.
  add_command("wait-active", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 3, 3, "wait-active PATH true|false SECONDS")) return *bad;
    auto want = parse_value(a[1], ValueType::Bool);
    if (!want) return Outcome::bad("\"" + a[1] + "\" is not true or false");
    auto outcome = wait_paced(c, a[2], "wait-active", [&] {
      // Looked up on every check, as the object may be created or destroyed while frames run.
      GameObject* o = c.resolve(a[0]);
      return (o && o->active_in_hierarchy()) == want->get<bool>();
    });
    if (outcome) return *outcome;
    // A time-out means that the last check found the opposite of what was wanted, so the state can
    // be named without another lookup.
    c.print("expect failed: " + a[0] + " is " + (want->get<bool>() ? "not active" : "active") + " after " + a[2] + " s");
    return Outcome::exit(1);
  });
}

// The preference store: read, written, expected.
void Console::add_pref_commands() {
  add_command("pref", [](Console& c, const Args& a) {
    if (a.empty()) return Outcome::bad("usage: pref dump|get|set|delete|clear|save ...");
    PreferenceStore& store = c.engine().prefs();
    // Each verb is matched together with its exact number of words, so a known verb with too few
    // or too many ends at the usage message at the bottom.
    const std::string& verb = a[0];
    if (verb == "dump" && a.size() == 1) {
      for (const auto& [key, value] : store.all()) c.print(key + " " + format_stored(value));
      return Outcome::ok();
    }
    if (verb == "get" && a.size() == 2) {
      auto v = store.get(a[1]);
      // A stored string "absent" is printed as `string "absent"`, so it cannot be mistaken for a
      // missing key.
      c.print(v ? format_stored(*v) : "absent");
      return Outcome::ok();
    }
    if (verb == "set" && a.size() == 4) {
      if (a[2] == "int") {
        auto v = parse_value(a[3], ValueType::Int);
        if (!v) return Outcome::bad("\"" + a[3] + "\" is not a 32-bit integer");
        store.set_int(a[1], v->get<std::int32_t>());
        return Outcome::ok();
      }
      if (a[2] == "string") {
        store.set_string(a[1], a[3]);
        return Outcome::ok();
      }
      return Outcome::bad("pref set KEY int|string VALUE");
    }
    if (verb == "delete" && a.size() == 2) {
      store.delete_key(a[1]);
      return Outcome::ok();
    }
    if (verb == "clear" && a.size() == 1) {
      store.delete_all();
      return Outcome::ok();
    }
    if (verb == "save" && a.size() == 1) {
      store.save();
      return Outcome::ok();
    }
    return Outcome::bad("usage: pref dump | get KEY | set KEY int|string VALUE | delete KEY | clear | save");
  });

  add_command("expect-pref", [](Console& c, const Args& a) {
    if (auto bad = usage_error(a, 2, 2, "expect-pref KEY VALUE|absent")) return *bad;
    auto v = c.engine().prefs().get(a[0]);
    // "absent" asks for a missing key, so a stored string of that text cannot be expected. An
    // integer is compared as text: 7 matches "7" but not "07".
    bool ok;
    if (a[1] == "absent") ok = !v;
    else if (!v) ok = false;
    else if (auto* i = std::get_if<std::int32_t>(&*v)) ok = std::to_string(*i) == a[1];
    else ok = std::get<std::string>(*v) == a[1];
    if (!ok) {
      c.print("expect failed: pref " + a[0] + " is " + (v ? format_stored(*v) : std::string("absent")) +
              ", expected " + a[1]);
      return Outcome::exit(1);
    }
    return Outcome::ok();
  });
}

// The script itself: what it prints, pictures, its end.
void Console::add_script_commands() {
  add_command("screenshot", [](Console&, const Args& a) {
    if (auto bad = usage_error(a, 1, 1, "screenshot FILE.png")) return *bad;
    log_error("screenshot: no window (headless)");
    // Still Ok, so a script that takes pictures runs on to its end without a window.
    return Outcome::ok();
  });

  add_command("echo", [](Console& c, const Args& a) {
    // Without arguments this prints an empty line.
    c.print(join(a, 0));
    return Outcome::ok();
  });

  add_command("quit", [](Console&, const Args& a) {
    if (auto bad = usage_error(a, 0, 1, "quit [CODE]")) return *bad;
    // An Exit ends the script even with code 0, because run_script goes on only after Ok.
    if (a.empty()) return Outcome::exit(0);
    auto code = parse_value(a[0], ValueType::Int);
    // Kept to the range that a POSIX exit status can carry; 256 would reach the parent process as
    // 0.
    if (!code || code->get<std::int32_t>() < 0 || code->get<std::int32_t>() > 255)
      return Outcome::bad("\"" + a[0] + "\" is not an exit code from 0 to 255");
    return Outcome::exit(code->get<std::int32_t>());
  });
}

}  // namespace engine
