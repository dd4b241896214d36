/*
 * Carries out the calls that a widget's event lists, and converts such calls to and from plain
 * values for storage. For each call invoke_calls() finds the target object, by handle or by path
 * from the source, then the component and its operation, picks the arguments and makes the call. A
 * call that cannot be made is logged and the next one still gets its turn.
 */
#include "engine/ui/ui_event.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/registry.h"

namespace engine {

PersistentCall PersistentCall::to(GameObject* target, std::string class_name, std::string operation, Value argument) {
  PersistentCall c;
  c.target = Handle<GameObject>(target);
  // Marks the handle as the way to the target, so that a dead handle is reported as gone instead
  // of being looked up by path.
  c.bound = true;
  c.class_name = std::move(class_name);
  c.operation = std::move(operation);
  c.argument = std::move(argument);
  return c;
}

PersistentCall PersistentCall::to_path(std::string path, std::string class_name, std::string operation,
                                       Value argument) {
  PersistentCall c;
  c.target_path = std::move(path);
  c.class_name = std::move(class_name);
  c.operation = std::move(operation);
  c.argument = std::move(argument);
  return c;
}

namespace {

// Walks a path from the start object: "../Panel/Label" goes to the parent, then down to its child
// Panel and that one's child Label. A leading slash hands the whole path to the scene. An empty
// path or a missing step gives null.
GameObject* resolve_from(GameObject& start, std::string_view path) {
  if (path.empty()) return nullptr;
  GameObject* current = &start;
  if (path.front() == '/') {
    Scene* scene = start.scene();
    return scene ? scene->find_path(path) : nullptr;
  }
  while (current && !path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts, as in "a//b", and "." stay on the same object.
    if (part.empty() || part == ".") continue;
    if (part == "..") current = current->parent();
    else current = current->find_child(part);
  }
  return current;
}

// The event's value goes to an operation that takes one argument, unless the call
// carries its own.
std::vector<Value> arguments_for(const OperationInfo* op, const PersistentCall& call, const Value& event_value) {
  // The call's own argument comes first, even for an operation that declares no parameters; the
  // event's value is dropped for those.
  if (!call.argument.is_none()) return {call.argument};
  if (op && op->params.empty()) return {};
  if (event_value.is_none()) return {};
  return {event_value};
}

}  // namespace

// Returns false if at least one attempted call failed. Unset slots, and calls left over once the
// source is gone, do not count as failures.
bool invoke_calls(const std::vector<PersistentCall>& calls, const Component& source, const char* event_name,
                  const Value& event_value) {
  bool all_made = true;
  // A call may destroy the widget (a scene loaded at once): the rest are not made then.
  const Handle<Component> alive(&source);
  // Built before the first call, so messages logged after an operation has run need not touch the
  // source.
  const std::string where = source.class_name() + " " + source.name() + " (" + event_name + "): ";
  for (const PersistentCall& call : calls) {
    if (!alive) break;
    if (call.operation.empty()) continue;  // an unset slot, as an editor leaves it
    GameObject* target = nullptr;
    if (call.bound) {
      target = call.target.get();
      if (!target || target->is_destroying()) {
        log_error(where + "the target of \"" + call.operation + "\" is gone");
        all_made = false;
        continue;
      }
    } else {
      target = resolve_from(source.game_object(), call.target_path);
      if (!target) {
        log_error(where + "no object at \"" + call.target_path + "\" for \"" + call.operation + "\"");
        all_made = false;
        continue;
      }
    }
    if (!call.class_name.empty()) {
      Component* c = target->get_component(call.class_name);
      if (!c) {
        log_error(where + target->name() + " has no " + call.class_name + " for \"" + call.operation + "\"");
        all_made = false;
        continue;
      }
      const OperationInfo* op = c->class_info().operation(call.operation);
      if (!op) {
        log_error(where + call.class_name + " has no operation \"" + call.operation + "\"");
        all_made = false;
        continue;
      }
      // The call stands left of &&, so it is made even when an earlier one has failed.
      all_made = call_operation(*c, call.operation, arguments_for(op, call, event_value)) && all_made;
      continue;
    }
    // Without a class name, every component that has the operation is called, not just the first.
    bool any = false;
    // Index loop: an operation may add components to the object.
    for (size_t i = 0; i < target->components().size(); ++i) {
      Component* c = target->components()[i].get();
      const OperationInfo* op = c->class_info().operation(call.operation);
      if (!op) continue;
      any = true;
      all_made = call_operation(*c, call.operation, arguments_for(op, call, event_value)) && all_made;
    }
    if (!any) {
      log_error(where + "no component of " + target->name() + " has an operation \"" + call.operation + "\"");
      all_made = false;
    }
  }
  return all_made;
}

TypeDesc FieldTraits<PersistentCall>::desc() {
  TypeDesc d{ValueType::List};
  // The elements differ in type (reference or text, then texts, then a free argument), so the list
  // can only promise Any.
  d.element = std::make_shared<TypeDesc>(TypeDesc{ValueType::Any});
  return d;
}

// Writes target, class, operation and, if there is one, the argument: three or four elements, the
// sizes from_value() accepts.
Value FieldTraits<PersistentCall>::to_value(const PersistentCall& call) {
  ValueList out;
  if (call.bound) out.push_back(Value(ObjectRef{call.target}));
  else out.push_back(Value(call.target_path));
  out.push_back(Value(call.class_name));
  out.push_back(Value(call.operation));
  if (!call.argument.is_none()) out.push_back(call.argument);
  return Value(std::move(out));
}

// A malformed value yields a default-constructed call, since the result of from_value() is not
// passed on.
PersistentCall FieldTraits<PersistentCall>::unwrap(const Value& v) {
  PersistentCall c;
  from_value(v, c);
  return c;
}

// Fills a local call and moves it to `out` at the very end, so a rejected value leaves `out`
// untouched.
bool FieldTraits<PersistentCall>::from_value(const Value& v, PersistentCall& out) {
  const auto* list = v.get_if<ValueList>();
  if (!list || list->size() < 3 || list->size() > 4) return false;
  PersistentCall c;
  const Value& target = (*list)[0];
  if (const auto* ref = target.get_if<ObjectRef>()) {
    c.target = ref->handle;
    c.bound = true;
  } else if (const auto* cref = target.get_if<ComponentRef>()) {
    // A component reference is reduced to its object; which component gets the call depends on the
    // class name alone. If the component is gone the handle stays empty but bound, and invoking
    // reports a lost target.
    c.target = cref->handle ? Handle<GameObject>(&cref->handle->game_object()) : Handle<GameObject>();
    c.bound = true;
  } else if (const auto* path = target.as_string()) {
    c.target_path = *path;
  } else {
    return false;
  }
  const auto* cls = (*list)[1].as_string();
  const auto* op = (*list)[2].as_string();
  if (!cls || !op) return false;
  c.class_name = *cls;
  c.operation = *op;
  if (list->size() == 4) c.argument = (*list)[3];
  out = std::move(c);
  return true;
}

}  // namespace engine
