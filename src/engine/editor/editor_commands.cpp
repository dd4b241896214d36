/*
 * Registers the console commands that drive the editor and the simulated pointer. Each handler
 * checks its words, resolves names through the console, then hands the work to the
 * `EditorSession`, the asset store or `Input`, and reports failure as an `Outcome` carrying the
 * reason. Commands that go through `edit_command` are refused while the level plays; saving,
 * exporting, listing the hierarchy and pointer input are registered directly and skip that check.
 * The handlers keep a plain pointer to the session, so it must outlive the commands.
 */
#include "engine/editor/editor_commands.h"

#include <functional>

#include "engine/console/console.h"
#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene_writer.h"
#include "engine/editor/editor_session.h"
#include "engine/editor/field_words.h"
#include "engine/input/input.h"
#include "engine/render/screen.h"

namespace engine {

namespace {

using Outcome = Console::Outcome;
using Words = std::vector<std::string>;

// Goes through `parse_value`, so it takes finite numbers only and the whole word must be the
// number.
std::optional<float> number_word(const std::string& w) {
  auto v = parse_value(w, ValueType::Float);
  if (!v) return std::nullopt;
  return v->as_float();
}

// Reads exactly three words from `first` on; whether more may follow is left to the caller.
std::optional<Vec3> vector_words(const Words& a, std::size_t first) {
  if (a.size() < first + 3) return std::nullopt;
  auto x = number_word(a[first]), y = number_word(a[first + 1]), z = number_word(a[first + 2]);
  if (!x || !y || !z) return std::nullopt;
  return Vec3{*x, *y, *z};
}

// "Class.member" on an object.
Component* component_of(Console& c, const std::string& object, const std::string& dotted, std::string& member,
                        std::string& why) {
  // `why` must come in empty: below, its being filled is what marks failure. The split is at the
  // first dot, so "Door.open" gives component "Door" and member "open", and any later dot stays in
  // the member. `member` is set only on success.
  GameObject* o = c.resolve(object);
  const size_t dot = dotted.find('.');
  if (!o) why = "no object \"" + object + "\"";
  else if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size()) why = "expected CLASS.MEMBER, got \"" + dotted + "\"";
  if (!why.empty()) return nullptr;
  Component* comp = o->get_component(dotted.substr(0, dot));
  if (!comp) {
    why = "\"" + object + "\" has no component " + dotted.substr(0, dot);
    return nullptr;
  }
  member = dotted.substr(dot + 1);
  return comp;
}

// An operation's argument word: "null" for no object, "template:FILE" for a template's
// object (a saved controller or scenery), anything else as the console reads it.
std::optional<Value> argument_word(Engine& engine, const std::string& word, std::string& why) {
  // Gives a None value, unlike the text "null" that a plain word would carry.
  if (word == "null") return Value{};
  // `rfind` from position 0 matches only at the start of the word; the 9 below is the length of
  // "template:".
  if (word.rfind("template:", 0) == 0) {
    auto t = engine.assets().load_template(word.substr(9));
    if (!t) {
      why = "no template \"" + word.substr(9) + "\"";
      return std::nullopt;
    }
    // Refers to the template's own prototype. No copy is made, so an operation that changes its
    // argument changes the template's object.
    return Value(&t->prototype());
  }
  // The word stays a String, even "5"; turning it into the parameter's type is left to the call.
  return Value(word);
}

// Depth first, each parent before its children, two spaces per level. An inactive object's
// children are still listed, and the mark shows the object's own switch, not that of a parent.
void print_tree(Console& c, const GameObject& o, int depth) {
  std::string line(std::size_t(depth * 2), ' ');
  line += o.name();
  if (!o.active_self()) line += " (inactive)";
  // A template without a key has no name to show, and would print as empty brackets.
  if (o.template_source() && !o.template_source()->key().empty()) line += " [" + o.template_source()->key() + "]";
  c.print(line);
  for (Transform* t : o.transform().children()) print_tree(c, t->game_object(), depth + 1);
}

// The length test keeps a bare ".json" from counting as a file name. The match is case-sensitive.
bool names_template_file(const std::string& word) { return word.size() > 5 && word.substr(word.size() - 5) == ".json"; }

std::optional<PointerButton> button_word(const Words& a, std::size_t at) {
  // A missing word means left. An unknown one gives nothing, which the callers turn into a usage
  // message.
  if (a.size() <= at || a[at] == "left") return PointerButton::Left;
  if (a[at] == "right") return PointerButton::Right;
  if (a[at] == "middle") return PointerButton::Middle;
  return std::nullopt;
}

}  // namespace

void add_editor_commands(Console& console, EditorSession& session, const std::filesystem::path& asset_root) {
  EditorSession* s = &session;
  const Outcome playing = Outcome::bad("the level is playing: Escape returns to the editor");
  // An edit of the open scene: refused while the level plays (the scene is the game's then).
  auto edit_command = [&console, s, playing](const std::string& name, std::function<Outcome(Console&, const Words&)> run) {
    console.add_command(name, [s, playing, run](Console& c, const Words& a) {
      // Asked each time the command runs, since the session can start and stop playing after
      // registration.
      if (s->playing()) return playing;
      return run(c, a);
    });
  };
  // Wraps `edit_command` for commands whose first word names an object. `min_words` counts that
  // object and must be at least 1, because the handler reads `a[0]` right after the check. It is
  // only a lower bound: a command that refuses extra words checks the count itself. The usage text
  // and handler are captured by value, as they are used long after this function returns.
  auto object_command = [edit_command](const std::string& name, const std::string& usage, std::size_t min_words,
                                       std::function<Outcome(Console&, GameObject&, const Words&)> run) {
    edit_command(name, [usage, min_words, run](Console& c, const Words& a) {
      if (a.size() < min_words) return Outcome::bad("usage: " + usage);
      GameObject* o = c.resolve(a[0]);
      if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
      return run(c, *o, a);
    });
  };

  object_command("pick", "pick OBJECT", 1, [s](Console&, GameObject& o, const Words&) {
    s->pick(&o);
    return Outcome::ok();
  });
  object_command("move", "move OBJECT X Y Z", 4, [s](Console&, GameObject& o, const Words& a) {
    auto v = vector_words(a, 1);
    if (!v) return Outcome::bad("usage: move OBJECT X Y Z");
    s->move_to(o, *v);
    return Outcome::ok();
  });
  object_command("turn", "turn OBJECT DEGREES", 2, [s](Console&, GameObject& o, const Words& a) {
    auto d = number_word(a[1]);
    if (!d) return Outcome::bad("usage: turn OBJECT DEGREES");
    s->turn(o, *d);
    return Outcome::ok();
  });
  object_command("drop", "drop OBJECT", 1, [s](Console&, GameObject& o, const Words&) {
    if (!s->drop(o)) return Outcome::bad("there is no terrain to drop onto");
    return Outcome::ok();
  });
  object_command("duplicate", "duplicate OBJECT [NAME]", 1, [s](Console& c, GameObject& o, const Words& a) {
    GameObject* copy = s->duplicate(o);
    if (a.size() > 1) copy->set_name(a[1]);
    // Printed after the optional renaming, so a script sees the name the copy ended up with.
    c.print(copy->name());
    return Outcome::ok();
  });
  object_command("delete", "delete OBJECT", 1, [s](Console&, GameObject& o, const Words&) {
    s->remove(o);
    return Outcome::ok();
  });
  object_command("rename", "rename OBJECT NAME", 2, [s](Console&, GameObject& o, const Words& a) {
    // The count is checked again so that a name split into several words is refused rather than
    // cut to its first word.
    if (a.size() != 2 || !s->rename(o, a[1])) return Outcome::bad("usage: rename OBJECT NAME (a name without '/')");
    return Outcome::ok();
  });
  object_command("switch", "switch OBJECT on|off", 2, [s](Console&, GameObject& o, const Words& a) {
    if (a.size() != 2 || (a[1] != "on" && a[1] != "off")) return Outcome::bad("usage: switch OBJECT on|off");
    s->set_active(o, a[1] == "on");
    return Outcome::ok();
  });
  object_command("fields", "fields OBJECT", 1, [](Console& c, GameObject& o, const Words&) {
    // Starts at 1, leaving the first component out; an object with only that one prints nothing.
    for (std::size_t i = 1; i < o.components().size(); ++i) {
      const Component& comp = *o.components()[i];
      for (const FieldInfo* f : comp.class_info().all_fields())
        c.print(comp.class_name() + "." + f->name + " = " + f->get(comp).to_display());
    }
    return Outcome::ok();
  });

  edit_command("place", [s](Console& c, const Words& a) {
    const std::string usage = "usage: place SOURCE NAME [PARENT] [X Y Z]";
    if (a.size() < 2) return Outcome::bad(usage);
    // The ending alone decides what SOURCE is. A .json word that fails to load is an error and
    // does not fall back to a scene object of that name.
    TemplateRef from = names_template_file(a[0]) ? c.engine().assets().load_template(a[0]) : nullptr;
    GameObject* source = from ? &from->prototype() : names_template_file(a[0]) ? nullptr : c.resolve(a[0]);
    if (!source) return Outcome::bad("nothing to place at \"" + a[0] + "\"");
    GameObject* parent = nullptr;
    std::size_t at = 2;
    // The word count tells the optional parts apart: 2 is source and name, 3 adds a parent, 5 adds
    // a position, 6 adds both. With 4 or 7 words `at` stays 2 and the check below answers with the
    // usage.
    if (a.size() == 3 || a.size() == 6) {
      parent = c.resolve(a[2]);
      if (!parent) return Outcome::bad("no object \"" + a[2] + "\"");
      at = 3;
    }
    // Without coordinates the copy goes to the source's world position, also when a parent is
    // given.
    Vec3 position = source->transform().position();
    if (a.size() > at) {
      auto v = vector_words(a, at);
      if (!v || a.size() != at + 3) return Outcome::bad(usage);
      position = *v;
    }
    GameObject* placed = from ? s->place(from, a[1], parent, position) : s->place(*source, a[1], parent, position);
    if (!placed) return Outcome::bad("\"" + a[0] + "\" cannot be copied");
    return Outcome::ok();
  });

  // Looks up the component and operation before reading any argument, and calls only when every
  // argument word could be read, so a bad word leaves the object as it was.
  edit_command("op", [s](Console& c, const Words& a) {
    if (a.size() < 2) return Outcome::bad("usage: op OBJECT CLASS.OPERATION [ARGS...]");
    std::string member, why;
    Component* comp = component_of(c, a[0], a[1], member, why);
    if (!comp) return Outcome::bad(why);
    const OperationInfo* op = comp->class_info().operation(member);
    if (!op) return Outcome::bad(comp->class_name() + " has no operation \"" + member + "\"");
    std::vector<Value> args;
    for (std::size_t i = 2; i < a.size(); ++i) {
      auto v = argument_word(c.engine(), a[i], why);
      if (!v) return Outcome::bad(why);
      args.push_back(*v);
    }
    Value result;
    // Called through the session rather than on the component directly, as the other edits here
    // are.
    if (!s->call(*comp, member, args, &result)) return Outcome::bad("op " + a[1] + " failed");
    // The declared result type decides, not the value: an operation without a result stays silent,
    // while one that returns nothing prints "null".
    if (op->result.type != ValueType::None) c.print(result.to_display());
    return Outcome::ok();
  });

  edit_command("set", [s](Console& c, const Words& a) {
    // Exactly three words, so a vector has to arrive as one word, for example "1,2,3".
    if (a.size() != 3) return Outcome::bad("usage: set OBJECT CLASS.FIELD VALUE");
    std::string member, why;
    Component* comp = component_of(c, a[0], a[1], member, why);
    if (!comp) return Outcome::bad(why);
    const FieldInfo* field = comp->class_info().field(member);
    if (!field) return Outcome::bad(comp->class_name() + " has no field \"" + member + "\"");
    // The field's declared type says how the word is read, which is why the field is looked up
    // first. A word that does not fit is reported with its reason before the session is asked to
    // change anything.
    auto value = field_value_from_words(c.engine(), field->type, a[2], why);
    if (!value) return Outcome::bad("set " + a[1] + ": " + why);
    if (!s->set_field(*comp, member, *value)) return Outcome::bad("set " + a[1] + " failed");
    return Outcome::ok();
  });

  edit_command("undo", [s](Console&, const Words& a) {
    if (!a.empty()) return Outcome::bad("usage: undo");
    if (!s->undo()) return Outcome::bad("nothing to undo");
    return Outcome::ok();
  });

  console.add_command("save", [s](Console&, const Words& a) {
    const std::string usage = "usage: save [--force] [FILE]";
    bool force = false;
    std::vector<std::string> rest;
    for (const std::string& w : a) {
      // `--force` may stand before or after the file name; whatever else is given counts as a
      // file, and more than one is refused.
      if (w == "--force") force = true;
      else rest.push_back(w);
    }
    if (rest.size() > 1) return Outcome::bad(usage);
    std::string message;
    // With no name given the session's current file is written. A given name goes through
    // `save_path` first, which can refuse it with a message.
    std::filesystem::path file = s->file();
    if (!rest.empty()) {
      auto resolved = s->save_path(rest[0], message);
      if (!resolved) return Outcome::bad("not saved: " + message);
      file = *resolved;
    }
    switch (s->save_as(file, force, message)) {
      case SaveOutcome::Saved: return Outcome::ok();
      // A refused save is the script's failure: nothing was written.
      case SaveOutcome::Refused: return Outcome::bad("not saved: " + message);
      // The console has no dialog to ask in, so a save that needs a yes fails and names the option
      // that gives it.
      case SaveOutcome::NeedsConfirmation: return Outcome::bad("not saved: " + message + " (save --force replaces it)");
    }
    return Outcome::ok();
  });

  console.add_command("export", [s](Console&, const Words& a) {
    if (a.size() != 1) return Outcome::bad("usage: export FILE");
    std::string message;
    if (!s->export_to(a[0], message)) return Outcome::bad("not exported: " + message);
    return Outcome::ok();
  });

  // `asset_root` is captured by value because the parameter is a reference that may be gone when
  // the command runs.
  console.add_command("save-template", [asset_root](Console& c, const Words& a) {
    if (a.size() != 2) return Outcome::bad("usage: save-template OBJECT FILE");
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    const std::filesystem::path relative(a[1]);
    // Joining an absolute path to `asset_root` would drop the root altogether, hence the first
    // test. ".." is refused anywhere in the word, even inside a file name such as "a..b.json".
    if (relative.is_absolute() || a[1].find("..") != std::string::npos || relative.extension() != ".json")
      return Outcome::bad("a template is a .json file below the asset folder, like templates/name.json");
    std::string error;
    if (!save_template_file(*o, asset_root / relative, error)) return Outcome::bad("not saved: " + error);
    return Outcome::ok();
  });

  console.add_command("hierarchy", [s](Console& c, const Words& a) {
    if (!a.empty()) return Outcome::bad("usage: hierarchy");
    for (GameObject* root : s->scene().roots()) print_tree(c, *root, 0);
    return Outcome::ok();
  });

  // The pointer commands need no session, so they have a function of their own that another
  // console can call alone.
  add_pointer_commands(console);
}

void add_pointer_commands(Console& console) {
  // Looks the system up on each call instead of keeping a pointer, so the commands can be
  // registered before there is an `Input`; each handler tests for null.
  auto input_of = [](Console& c) { return c.engine().system<Input>(); };
  console.add_command("mouse", [input_of](Console& c, const Words& a) {
    // The words are read only when there are exactly two, so a short line never indexes past the
    // end.
    auto x = a.size() == 2 ? number_word(a[0]) : std::nullopt, y = a.size() == 2 ? number_word(a[1]) : std::nullopt;
    if (!x || !y) return Outcome::bad("usage: mouse X Y (pixels from the window's top-left)");
    Input* in = input_of(c);
    if (!in) return Outcome::bad("there is no input");
    // The word counts down from the top and the device up from the bottom: in a window 600 pixels
    // high, y 100 is sent as 500.
    in->device_pointer_move({*x, float(Screen::of(c.engine()).height()) - *y});
    return Outcome::ok();
  });
  for (const char* name : {"mouse-down", "mouse-up"}) {
    const bool down = std::string(name) == "mouse-down";
    // `down` and `name` are captured by value since both end with the loop pass; `name` points to
    // a string literal, which lives on.
    console.add_command(name, [input_of, down, name](Console& c, const Words& a) {
      auto b = button_word(a, 0);
      if (!b || a.size() > 1) return Outcome::bad(std::string("usage: ") + name + " [left|right|middle]");
      Input* in = input_of(c);
      if (!in) return Outcome::bad("there is no input");
      in->device_pointer_button(*b, down);
      return Outcome::ok();
    });
  }
  // A click as quick as a device reports: pressed and let go before the next frame.
  console.add_command("mouse-click", [input_of](Console& c, const Words& a) {
    auto b = button_word(a, 0);
    if (!b || a.size() > 1) return Outcome::bad("usage: mouse-click [left|right|middle]");
    Input* in = input_of(c);
    if (!in) return Outcome::bad("there is no input");
    // Both events are sent in one call and in this order, so no frame runs between press and
    // release.
    in->device_pointer_button(*b, true);
    in->device_pointer_button(*b, false);
    return Outcome::ok();
  });
  console.add_command("wheel", [input_of](Console& c, const Words& a) {
    auto steps = a.size() == 1 ? number_word(a[0]) : std::nullopt;
    if (!steps) return Outcome::bad("usage: wheel STEPS (positive: away from you)");
    Input* in = input_of(c);
    if (!in) return Outcome::bad("there is no input");
    // Only the vertical axis is driven; fractions of a step are accepted.
    in->device_scroll({0, *steps});
    return Outcome::ok();
  });
  console.add_command("type-text", [input_of](Console& c, const Words& a) {
    // Text with spaces has to arrive as a single word.
    if (a.size() != 1) return Outcome::bad("usage: type-text TEXT");
    Input* in = input_of(c);
    if (!in) return Outcome::bad("there is no input");
    in->device_text(a[0]);
    return Outcome::ok();
  });
}

}  // namespace engine
