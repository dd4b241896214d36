/*
 * Registers the console commands that edit a scene. Each command checks its words, resolves names
 * to objects or components, and then hands the change to the EditorSession or prints what it
 * found. Failures return as Outcome::bad with a message, and the parsing helpers report theirs
 * through an empty result or a "why" string. Commands that start with an object name share one
 * wrapper for the word count and lookup; the others do their own checks. save-template writes its
 * file directly, without going through the session.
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

namespace engine {

namespace {

using Outcome = Console::Outcome;
using Words = std::vector<std::string>;

std::optional<float> number_word(const std::string& w) {
  auto v = parse_value(w, ValueType::Float);
  if (!v) return std::nullopt;
  return v->as_float();
}

// Needs three numeric words starting at index first. Words after them are ignored, so a caller
// that wants an exact count checks it itself.
std::optional<Vec3> vector_words(const Words& a, std::size_t first) {
  if (a.size() < first + 3) return std::nullopt;
  auto x = number_word(a[first]), y = number_word(a[first + 1]), z = number_word(a[first + 2]);
  if (!x || !y || !z) return std::nullopt;
  return Vec3{*x, *y, *z};
}

// "Class.member" on an object.
Component* component_of(Console& c, const std::string& object, const std::string& dotted, std::string& member,
                        std::string& why) {
  GameObject* o = c.resolve(object);
  const size_t dot = dotted.find('.');
  if (!o) why = "no object \"" + object + "\"";
  else if (dot == std::string::npos || dot == 0 || dot + 1 == dotted.size()) why = "expected CLASS.MEMBER, got \"" + dotted + "\"";
  // The message doubles as the failure flag, so callers must pass why in empty.
  if (!why.empty()) return nullptr;
  Component* comp = o->get_component(dotted.substr(0, dot));
  if (!comp) {
    why = "\"" + object + "\" has no component " + dotted.substr(0, dot);
    return nullptr;
  }
  // The split is at the first dot: "A.b.c" looks up component A and leaves "b.c" as the member.
  member = dotted.substr(dot + 1);
  return comp;
}

// An operation's argument word: "null" for no object, "template:FILE" for a template's
// object (a saved controller or scenery), anything else as the console reads it.
std::optional<Value> argument_word(Engine& engine, const std::string& word, std::string& why) {
  // Gives a value of type None, which is distinct from an empty result: the latter means the word
  // was bad and why is set.
  if (word == "null") return Value{};
  if (word.rfind("template:", 0) == 0) {
    auto t = engine.assets().load_template(word.substr(9));
    if (!t) {
      why = "no template \"" + word.substr(9) + "\"";
      return std::nullopt;
    }
    return Value(&t->prototype());
  }
  // The word stays a String value; no number or object lookup happens at this point.
  return Value(word);
}

void print_tree(Console& c, const GameObject& o, int depth) {
  std::string line(std::size_t(depth * 2), ' ');
  line += o.name();
  if (!o.active_self()) line += " (inactive)";
  // A template source with an empty key is left out, which avoids printing empty brackets.
  if (o.template_source() && !o.template_source()->key().empty()) line += " [" + o.template_source()->key() + "]";
  c.print(line);
  for (Transform* t : o.transform().children()) print_tree(c, t->game_object(), depth + 1);
}

GameObject* placed_source(Engine& engine, Console& c, const std::string& word) {
  // The length test needs at least one character before the extension, so a bare ".json" is
  // resolved as an object name. Either route gives null when nothing is found.
  if (word.size() > 5 && word.substr(word.size() - 5) == ".json") {
    auto t = engine.assets().load_template(word);
    return t ? &t->prototype() : nullptr;
  }
  return c.resolve(word);
}

}  // namespace

void add_editor_commands(Console& console, EditorSession& session, const std::filesystem::path& asset_root) {
  // The commands copy this pointer, so the session must outlive their use by the console.
  EditorSession* s = &session;
  auto object_command = [&console](const std::string& name, const std::string& usage, std::size_t min_words,
                                   std::function<Outcome(Console&, GameObject&, const Words&)> run) {
    // The stored command captures its settings by value because it runs long after this helper's
    // arguments are gone. The minimum word count includes the object name, so a[0] exists whenever
    // min_words is at least 1.
    console.add_command(name, [usage, min_words, run](Console& c, const Words& a) {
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
    // The wrapper has only counted the words; this catches coordinates that are not finite
    // numbers.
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
    // Renamed before printing, so the output is the name the copy ends up with.
    if (a.size() > 1) copy->set_name(a[1]);
    c.print(copy->name());
    return Outcome::ok();
  });
  object_command("delete", "delete OBJECT", 1, [s](Console&, GameObject& o, const Words&) {
    s->remove(o);
    return Outcome::ok();
  });
  object_command("fields", "fields OBJECT", 1, [](Console& c, GameObject& o, const Words&) {
    // Starts at 1, so the component at index 0 is not listed. Each line uses the CLASS.FIELD form
    // that the set command takes.
    for (std::size_t i = 1; i < o.components().size(); ++i) {
      const Component& comp = *o.components()[i];
      for (const FieldInfo* f : comp.class_info().all_fields())
        c.print(comp.class_name() + "." + f->name + " = " + f->get(comp).to_display());
    }
    return Outcome::ok();
  });

  console.add_command("place", [s](Console& c, const Words& a) {
    const std::string usage = "usage: place SOURCE NAME [PARENT] [X Y Z]";
    if (a.size() < 2) return Outcome::bad(usage);
    GameObject* source = placed_source(c.engine(), c, a[0]);
    if (!source) return Outcome::bad("nothing to place at \"" + a[0] + "\"");
    GameObject* parent = nullptr;
    std::size_t at = 2;
    // The word count alone tells the forms apart: three words end in a parent, five end in
    // coordinates, six have both. Four words, or more than six, fail the coordinate check below
    // with the usage text.
    if (a.size() == 3 || a.size() == 6) {
      parent = c.resolve(a[2]);
      if (!parent) return Outcome::bad("no object \"" + a[2] + "\"");
      at = 3;
    }
    // Without coordinates the source's own world position is used.
    Vec3 position = source->transform().position();
    if (a.size() > at) {
      auto v = vector_words(a, at);
      if (!v || a.size() != at + 3) return Outcome::bad(usage);
      position = *v;
    }
    // Begins only after every word has been checked, so a refused command opens no edit. It must
    // precede instantiate, which changes the scene.
    s->begin_edit("place " + a[1]);
    GameObject* copy = s->scene().instantiate(*source, position, source->transform().rotation(), parent);
    copy->set_name(a[1]);
    // A holder of templates is kept inactive; what is placed from it takes part in the level.
    copy->set_active(true);
    s->pick(copy);
    return Outcome::ok();
  });

  console.add_command("op", [s](Console& c, const Words& a) {
    if (a.size() < 2) return Outcome::bad("usage: op OBJECT CLASS.OPERATION [ARGS...]");
    std::string member, why;
    Component* comp = component_of(c, a[0], a[1], member, why);
    if (!comp) return Outcome::bad(why);
    // Looked up here for a precise error message and for the declared result type, which decides
    // below whether anything is printed.
    const OperationInfo* op = comp->class_info().operation(member);
    if (!op) return Outcome::bad(comp->class_name() + " has no operation \"" + member + "\"");
    std::vector<Value> args;
    for (std::size_t i = 2; i < a.size(); ++i) {
      // A bad argument returns before the call, so the operation never runs with only some of its
      // arguments.
      auto v = argument_word(c.engine(), a[i], why);
      if (!v) return Outcome::bad(why);
      args.push_back(*v);
    }
    Value result;
    if (!s->call(*comp, member, args, &result)) return Outcome::bad("op " + a[1] + " failed");
    // Goes by the declared type, not the returned value: an operation that declares an object but
    // returns none still prints "null".
    if (op->result.type != ValueType::None) c.print(result.to_display());
    return Outcome::ok();
  });

  console.add_command("set", [s](Console& c, const Words& a) {
    if (a.size() != 3) return Outcome::bad("usage: set OBJECT CLASS.FIELD VALUE");
    std::string member, why;
    Component* comp = component_of(c, a[0], a[1], member, why);
    if (!comp) return Outcome::bad(why);
    // The value is passed as plain text, without being parsed here for the field's type.
    if (!s->set_field(*comp, member, Value(a[2]))) return Outcome::bad("set " + a[1] + " failed");
    return Outcome::ok();
  });

  console.add_command("undo", [s](Console&, const Words& a) {
    if (!a.empty()) return Outcome::bad("usage: undo");
    if (!s->undo()) return Outcome::bad("nothing to undo");
    return Outcome::ok();
  });

  console.add_command("save", [s](Console&, const Words& a) {
    if (a.size() > 1) return Outcome::bad("usage: save [FILE]");
    std::string error;
    // Without a file name the session's save() is used; a name goes to save_as().
    const bool saved = a.empty() ? s->save(error) : s->save_as(a[0], error);
    // A refused save is the script's failure: nothing was written.
    if (!saved) return Outcome::bad("not saved: " + error);
    return Outcome::ok();
  });

  // The folder is captured by value, since the referenced path may be gone when the command runs.
  console.add_command("save-template", [asset_root](Console& c, const Words& a) {
    if (a.size() != 2) return Outcome::bad("usage: save-template OBJECT FILE");
    GameObject* o = c.resolve(a[0]);
    if (!o) return Outcome::bad("no object \"" + a[0] + "\"");
    const std::filesystem::path relative(a[1]);
    // Joining an absolute path would discard asset_root, and ".." could lead out of it. The dots
    // are matched as text, so a name like "a..b.json" is refused too.
    if (relative.is_absolute() || a[1].find("..") != std::string::npos || relative.extension() != ".json")
      return Outcome::bad("a template is a .json file below the asset folder, like templates/name.json");
    std::string error;
    if (!save_template_file(*o, asset_root / relative, error)) return Outcome::bad("not saved: " + error);
    return Outcome::ok();
  });

  console.add_command("hierarchy", [s](Console& c, const Words& a) {
    if (!a.empty()) return Outcome::bad("usage: hierarchy");
    // Each root starts at depth 0 and print_tree indents its descendants by two spaces a level,
    // inactive ones included.
    for (GameObject* root : s->scene().roots()) print_tree(c, *root, 0);
    return Outcome::ok();
  });
}

}  // namespace engine
