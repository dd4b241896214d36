/*
 * Finds component members by name along the chain of base classes and runs calls, routine starts
 * and field changes on them. Such a request looks up the member in the target's ClassInfo,
 * converts the given values to the declared types with convert, and only then runs the stored
 * function. A missing member or a value that does not fit ends in a log line and a false or empty
 * result. The single ClassRegistry owns the ClassInfo objects, and base links and the type index
 * point at them directly.
 */
#include "engine/core/registry.h"

#include <exception>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/core/scheduler.h"

namespace engine {

bool ClassInfo::is_a(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    if (c == &other) return true;
  return false;
}

std::unique_ptr<Component> ClassInfo::create() const { return factory_ ? factory_() : nullptr; }

// Starts at the most derived class, so a member there hides one of the same name in a base;
// operation and routine search the same way.
const FieldInfo* ClassInfo::field(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    for (const auto& f : c->fields_)
      if (f.name == name) return &f;
  return nullptr;
}

const OperationInfo* ClassInfo::operation(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    for (const auto& o : c->operations_)
      if (o.name == name) return &o;
  return nullptr;
}

const RoutineInfo* ClassInfo::routine(std::string_view name) const {
  for (const ClassInfo* c = this; c; c = c->base_)
    for (const auto& r : c->routines_)
      if (r.name == name) return &r;
  return nullptr;
}

// The base_ links run from derived to base, so the chain is collected first and then read
// backwards. A name declared in both appears twice here, though field finds only the derived one.
std::vector<const FieldInfo*> ClassInfo::all_fields() const {
  std::vector<const ClassInfo*> chain;
  for (const ClassInfo* c = this; c; c = c->base_) chain.push_back(c);
  std::vector<const FieldInfo*> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& f : (*it)->fields_) out.push_back(&f);
  return out;
}

const OperationInfo* ClassInfo::remote_call(std::int32_t id) const {
  for (const OperationInfo* o : remote_calls_)
    if (o->remote_id == id) return o;
  return nullptr;
}

// Must run after describe has finished, because it stores pointers into fields_ and operations_,
// and a later push_back could move their elements. The base must be indexed before: its lists are
// copied to the front, so with two replicated fields in the base the first one here lands at
// position 2, matching the bit 1 << 2 that ClassBuilder gave it.
void ClassInfo::index_network_members() {
  replicated_ = base_ ? base_->replicated_ : std::vector<const FieldInfo*>{};
  remote_calls_ = base_ ? base_->remote_calls_ : std::vector<const OperationInfo*>{};
  for (const auto& f : fields_)
    if (f.dirty_bit) replicated_.push_back(&f);
  for (const auto& o : operations_)
    if (o.remote != RemoteKind::None) remote_calls_.push_back(&o);
}

// ---- the registry -----------------------------------------------------------------

namespace {
struct TransformFields {
  static void describe(ClassBuilder<Transform>& c) {
    c.property("position", &Transform::position, &Transform::set_position)
        .property("rotation", &Transform::rotation, &Transform::set_rotation)
        .property("euler_angles", &Transform::euler_angles, &Transform::set_euler_angles)
        .property("local_position", &Transform::local_position, &Transform::set_local_position)
        .property("local_rotation", &Transform::local_rotation, &Transform::set_local_rotation)
        .property("local_euler_angles", &Transform::local_euler_angles, &Transform::set_local_euler_angles)
        .property("local_scale", &Transform::local_scale, &Transform::set_local_scale);
  }
};
}  // namespace

// Transform is filled in by hand instead of through add, so it has no factory and create gives
// null for it.
ClassRegistry::ClassRegistry() {
  auto info = std::make_unique<ClassInfo>();
  info->name_ = "Transform";
  info->type_ = std::type_index(typeid(Transform));
  ClassBuilder<Transform> builder(*info);
  TransformFields::describe(builder);
  // Must come before the move on the next line, which leaves info null.
  by_type_[info->type_] = info.get();
  classes_["Transform"] = std::move(info);
}

ClassRegistry& ClassRegistry::instance() {
  // Built on first use, so classes registered during static initialisation find it ready, whatever
  // order the files are initialised in.
  static ClassRegistry registry;
  return registry;
}

const ClassInfo* ClassRegistry::find(std::string_view name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

std::vector<const ClassInfo*> ClassRegistry::all() const {
  std::vector<const ClassInfo*> out;
  for (auto& [name, info] : classes_) out.push_back(info.get());
  return out;
}

// ---- conversions ------------------------------------------------------------------

namespace {

// Writes out only on success: the comma operator in the returns assigns first and then yields
// true. A value that already has a suitable kind is tried before text is parsed. With names null,
// text cannot stand for an object, component or asset.
bool convert(const Value& in, const TypeDesc& type, Value& out, Engine* names) {
  switch (type.type) {
    case ValueType::Any: out = in; return true;
    case ValueType::Bool:
      if (auto b = in.as_bool()) return out = *b, true;
      if (auto s = in.as_string()) {
        if (auto p = parse_value(*s, ValueType::Bool)) return out = *p, true;
      }
      return false;
    case ValueType::Int:
      if (auto i = in.as_int()) return out = int(*i), true;
      if (auto s = in.as_string()) {
        if (auto p = parse_value(*s, ValueType::Int)) return out = *p, true;
      }
      return false;
    case ValueType::Float:
      if (auto f = in.as_float()) return out = *f, true;
      if (auto s = in.as_string()) {
        if (auto p = parse_value(*s, ValueType::Float)) return out = *p, true;
      }
      return false;
    case ValueType::Double:
      if (auto d = in.as_double()) return out = *d, true;
      if (auto s = in.as_string()) {
        if (auto p = parse_value(*s, ValueType::Double)) return out = *p, true;
      }
      return false;
    case ValueType::String:
      if (auto s = in.as_string()) return out = *s, true;
      return false;
    case ValueType::Vec2:
    case ValueType::Vec3:
    case ValueType::Quat:
    case ValueType::Color:
      if (in.type() == type.type) return out = in, true;
      // A Vec3 given for a rotation is read as Euler angles, so (0, 90, 0) becomes the quaternion
      // Quat::euler makes of it.
      if (type.type == ValueType::Quat && in.is<Vec3>()) return out = Quat::euler(in.get<Vec3>()), true;
      if (auto s = in.as_string()) {
        if (auto p = parse_value(*s, type.type)) return out = *p, true;
      }
      return false;
    case ValueType::Object:
      if (in.is_none()) return out = ObjectRef{}, true;
      if (in.is<ObjectRef>() || in.is<ComponentRef>()) return out = object_to_value(value_to_object(in)), true;
      if (auto s = in.as_string()) {
        GameObject* o = names ? names->scene().resolve(*s) : nullptr;
        // A path that resolves to nothing is a failure, unlike a none value, which converts to an
        // empty reference.
        if (!o) return false;
        return out = object_to_value(o), true;
      }
      return false;
    case ValueType::Component: {
      // None, or a reference to nothing (as a network id of 0 reads): no component.
      if (in.is_none() || (in.is<ComponentRef>() && !in.get<ComponentRef>().handle) ||
          (in.is<ObjectRef>() && !in.get<ObjectRef>().handle))
        return out = ComponentRef{}, true;
      GameObject* owner = nullptr;
      Component* direct = value_to_component(in);
      // The component given wins if it fits. Otherwise its game object, or the object given by
      // reference or path, is searched and the first fitting component is taken, so passing one
      // component can yield a sibling.
      if (direct && type.component_fits && type.component_fits(direct)) return out = component_to_value(direct), true;
      if (direct) owner = &direct->game_object();
      else if (in.is<ObjectRef>()) owner = value_to_object(in);
      else if (auto s = in.as_string(); s && names) owner = names->scene().resolve(*s);
      if (!owner) return false;
      for (auto& c : owner->components())
        if (type.component_fits && type.component_fits(c.get())) return out = component_to_value(c.get()), true;
      return false;
    }
    case ValueType::Asset:
      if (in.is_none()) return out = AssetRef{}, true;
      if (auto a = in.get_if<AssetRef>()) {
        // An empty reference, or any asset when the type has no check, is accepted as it is;
        // otherwise asset_fits decides.
        if (!*a || !type.asset_fits || type.asset_fits(a->get())) return out = in, true;
        return false;
      }
      if (auto s = in.as_string(); s && names && type.asset_kind) {
        AssetRef a = names->assets().load(type.asset_kind, *s);
        if (!a) return false;
        return out = a, true;
      }
      return false;
    case ValueType::Curve:
      if (in.is<Curve>()) return out = in, true;
      return false;
    case ValueType::List: {
      auto l = in.get_if<ValueList>();
      if (!l || !type.element) return false;
      // Built aside, so that one element that does not fit rejects the whole list and leaves out
      // untouched. Elements go through convert again, which also handles lists within lists.
      ValueList converted;
      for (const auto& e : *l) {
        Value c;
        if (!convert(e, *type.element, c, names)) return false;
        converted.push_back(std::move(c));
      }
      return out = std::move(converted), true;
    }
    case ValueType::None: return false;
  }
  return false;
}

// The engine whose scene and assets the text arguments of a call on `target` name.
Engine* names_for(const Component& target) {
  // Outside a scene there is no engine, so text then cannot name objects or assets.
  const Scene* scene = target.game_object().scene();
  return scene ? scene->engine() : nullptr;
}

bool convert_arguments(const std::vector<TypeDesc>& params, std::span<const Value> args, std::vector<Value>& out,
                       const std::string& what, Engine* names) {
  // The count must match exactly: the stored functions index args by parameter position without
  // checking the size.
  if (args.size() != params.size()) {
    log_error(what + " takes " + std::to_string(params.size()) + " argument(s), " + std::to_string(args.size()) +
              " given");
    return false;
  }
  out.resize(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    if (!convert(args[i], params[i], out[i], names)) {
      log_error(what + ": argument " + std::to_string(i + 1) + " (" + args[i].to_display() + ") is not a " +
                params[i].describe());
      return false;
    }
  }
  return true;
}

}  // namespace

bool convert_argument(const Value& in, const TypeDesc& type, Value& out) { return convert(in, type, out, nullptr); }
bool convert_argument(const Value& in, const TypeDesc& type, Value& out, Engine& names) {
  return convert(in, type, out, &names);
}

bool call_operation(Component& target, std::string_view operation, std::span<const Value> args, Value* result) {
  const OperationInfo* op = target.class_info().operation(operation);
  const std::string what = target.class_name() + "." + std::string(operation);
  if (!op) {
    log_error(target.class_name() + " has no operation \"" + std::string(operation) + "\"");
    return false;
  }
  std::vector<Value> converted;
  if (!convert_arguments(op->params, args, converted, what, names_for(target))) return false;
  try {
    Value r = op->invoke(target, converted);
    // Reached only on success, so a failed call leaves the caller's result as it was; a void
    // operation puts an empty Value there.
    if (result) *result = std::move(r);
    return true;
  } catch (const std::exception& e) {
    log_error(what + " on " + target.name() + " failed: " + e.what());
    return false;
  }
}

bool start_routine_by_name(Component& target, std::string_view routine, std::span<const Value> args) {
  const RoutineInfo* r = target.class_info().routine(routine);
  const std::string what = target.class_name() + "." + std::string(routine);
  if (!r) {
    log_error(target.class_name() + " has no routine \"" + std::string(routine) + "\"");
    return false;
  }
  std::vector<Value> converted;
  if (!convert_arguments(r->params, args, converted, what, names_for(target))) return false;
  try {
    // True says only that the routine was handed to the scheduler, together with the target's
    // handle id and the name used in messages.
    target.engine().scheduler().start(r->start(target, converted), target.handle_id(), what);
    return true;
  } catch (const std::exception& e) {
    log_error(what + " on " + target.name() + " failed: " + e.what());
    return false;
  }
}

bool set_field(Component& target, std::string_view field, const Value& value) {
  const FieldInfo* f = target.class_info().field(field);
  if (!f) {
    log_error(target.class_name() + " has no field \"" + std::string(field) + "\"");
    return false;
  }
  Value converted;
  // The setter sees only a converted value. Either step may refuse, and both refusals give the
  // same message, showing the value as it was passed in.
  if (!convert(value, f->type, converted, names_for(target)) || !f->set(target, converted)) {
    log_error(target.class_name() + "." + std::string(field) + ": " + value.to_display() + " is not a " +
              f->type.describe());
    return false;
  }
  return true;
}

std::optional<Value> get_field(const Component& target, std::string_view field) {
  const FieldInfo* f = target.class_info().field(field);
  if (!f) {
    log_error(target.class_name() + " has no field \"" + std::string(field) + "\"");
    // No value means no such field, which a caller can tell from a field that holds an empty
    // Value.
    return std::nullopt;
  }
  return f->get(target);
}

bool send_message(GameObject& object, std::string_view operation, std::span<const Value> args) {
  bool any = false;
  // Goes by index and rereads the size each time, because an operation may add components, and
  // growing the list would invalidate iterators.
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component* c = object.components()[i].get();
    if (!c->class_info().operation(operation)) continue;
    // Set before the call: the result says that some component has the operation, even if every
    // call failed.
    any = true;
    call_operation(*c, operation, args);
  }
  if (!any) log_error("No component of " + object.name() + " has an operation \"" + std::string(operation) + "\"");
  return any;
}

}  // namespace engine
