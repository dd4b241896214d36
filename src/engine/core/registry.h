// The class registry: every component class registers its fields, operations and
// routines by name. Everything the game does "by name" goes through it: buttons and
// sliders, animation events, delayed and repeating calls, routines started by name,
// scene files setting fields, the level tools and the console.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/field_traits.h"
#include "engine/core/remote_call.h"
#include "engine/net/replicated.h"
#include "engine/core/value.h"

namespace engine {

class Routine;

struct FieldInfo {
  std::string name;
  TypeDesc type;
  std::function<Value(const Component&)> get;
  // Returns false (and changes nothing) when the value does not fit the field.
  std::function<bool(Component&, const Value&)> set;
  // The values a designer chooses among (an editor shows a list): for an int field the
  // names of 0, 1, 2, ...; for a string field the words it takes. Empty: any value.
  std::vector<std::string> choices;
  // Replicated fields only: the field's bit in its class's dirty mask (0 for a plain
  // field), and whether it changed since the bits were last cleared.
  std::uint32_t dirty_bit = 0;
  std::function<bool(const Component&)> is_dirty;
  std::function<void(Component&)> clear_dirty;
};

struct OperationInfo {
  std::string name;
  std::vector<TypeDesc> params;
  TypeDesc result;
  std::function<Value(Component&, std::span<const Value>)> invoke;  // arguments already converted
  // Remote calls only (see remote_call.h).
  RemoteKind remote = RemoteKind::None;
  std::int32_t remote_id = 0;
  int channel = 0;
  bool requires_owner = true;
};

struct RoutineInfo {
  std::string name;
  std::vector<TypeDesc> params;
  std::function<Routine(Component&, std::span<const Value>)> start;
};

class ClassInfo {
 public:
  const std::string& name() const { return name_; }
  const ClassInfo* base() const { return base_; }
  bool is_a(const ClassInfo& other) const;
  std::uint32_t hooks() const { return hooks_; }
  std::type_index type() const { return type_; }
  bool can_create() const { return static_cast<bool>(factory_); }
  std::unique_ptr<Component> create() const;

  // Look-ups walk the base classes too.
  const FieldInfo* field(std::string_view name) const;
  const OperationInfo* operation(std::string_view name) const;
  const RoutineInfo* routine(std::string_view name) const;
  // Every field, base classes first, in declaration order.
  std::vector<const FieldInfo*> all_fields() const;
  const std::vector<FieldInfo>& own_fields() const { return fields_; }
  const std::vector<OperationInfo>& own_operations() const { return operations_; }

  // ---- networking ----
  // Replicated fields in wire order (base classes first); the i-th has bit 1 << i.
  const std::vector<const FieldInfo*>& replicated_fields() const { return replicated_; }
  // Server commands and client calls, base classes first.
  const std::vector<const OperationInfo*>& remote_calls() const { return remote_calls_; }
  const OperationInfo* remote_call(std::int32_t id) const;
  // Has replicated fields or remote calls: the networking layer serves its components.
  bool networked() const { return !replicated_.empty() || !remote_calls_.empty(); }

 private:
  friend class ClassRegistry;
  template <class T>
  friend class ClassBuilder;

  std::string name_;
  std::type_index type_ = typeid(void);
  const ClassInfo* base_ = nullptr;
  std::uint32_t hooks_ = 0;
  std::function<std::unique_ptr<Component>()> factory_;
  std::vector<FieldInfo> fields_;
  std::vector<OperationInfo> operations_;
  std::vector<RoutineInfo> routines_;
  std::vector<const FieldInfo*> replicated_;
  std::vector<const OperationInfo*> remote_calls_;
  std::size_t base_replicated_count() const { return base_ ? base_->replicated_.size() : 0; }
  void index_network_members();
};

// What a replicated field's member must offer: its value, a setter that reports a change,
// and the dirty bit the setter raises.
template <class R>
concept DirtyTracked = requires(R& r, const R& cr, const typename R::value_type& v) {
  { cr.get() } -> std::convertible_to<const typename R::value_type&>;
  r.set(v);
  { cr.dirty() } -> std::convertible_to<bool>;
  r.clear_dirty();
};

// Conversion of a value to a typed argument; false when it does not fit. Text names an
// object (a path, in the engine's active scene) or an asset (loaded by the engine's
// cache) only in the form given an engine.
bool convert_argument(const Value& in, const TypeDesc& type, Value& out);
bool convert_argument(const Value& in, const TypeDesc& type, Value& out, Engine& names);

template <class T>
class ClassBuilder {
 public:
  explicit ClassBuilder(ClassInfo& info) : info_(info) {}

  // A field; the member may belong to a base class of T (a shared controller piece).
  template <class M, class B>
    requires std::is_base_of_v<B, T>
  ClassBuilder& field(std::string name, M B::*member) {
    using Traits = FieldTraits<M>;
    FieldInfo f;
    f.name = std::move(name);
    f.type = Traits::desc();
    f.get = [member](const Component& c) { return Traits::to_value(static_cast<const T&>(c).*member); };
    f.set = [member](Component& c, const Value& v) { return Traits::from_value(v, static_cast<T&>(c).*member); };
    info_.fields_.push_back(std::move(f));
    return *this;
  }

  // A field reached through accessors (for state that must react when it is set).
  template <class G, class S, class B1, class B2>
    requires std::is_base_of_v<B1, T> && std::is_base_of_v<B2, T>
  ClassBuilder& property(std::string name, G (B1::*getter)() const, void (B2::*setter)(S)) {
    using Plain = std::remove_cvref_t<G>;
    using Traits = FieldTraits<Plain>;
    FieldInfo f;
    f.name = std::move(name);
    f.type = Traits::desc();
    f.get = [getter](const Component& c) { return Traits::to_value((static_cast<const T&>(c).*getter)()); };
    f.set = [setter](Component& c, const Value& v) {
      Plain tmp{};
      if (!Traits::from_value(v, tmp)) return false;
      (static_cast<T&>(c).*setter)(std::move(tmp));
      return true;
    };
    info_.fields_.push_back(std::move(f));
    return *this;
  }

  // A replicated field (a value that keeps a dirty bit, engine::net::Replicated): scene
  // files, the console and copies set it like any field (through its setter, so a change
  // raises its bit); the networking layer sends it in the order of these calls.
  template <class R, class B>
    requires std::is_base_of_v<B, T> && DirtyTracked<R>
  ClassBuilder& replicated(std::string name, R B::*member) {
    using V = typename R::value_type;
    static_assert(wire_encodable_v<V>, "a replicated field must have a type that travels on the wire");
    using Traits = FieldTraits<V>;
    std::size_t count = info_.base_replicated_count();
    for (const auto& f : info_.fields_) count += f.dirty_bit != 0;
    if (count >= 32) throw std::logic_error(info_.name_ + ": more than 32 replicated fields");
    FieldInfo f;
    f.name = std::move(name);
    f.type = Traits::desc();
    f.dirty_bit = 1u << count;
    f.get = [member](const Component& c) { return Traits::to_value((static_cast<const T&>(c).*member).get()); };
    f.set = [member](Component& c, const Value& v) {
      V tmp{};
      if (!Traits::from_value(v, tmp)) return false;
      (static_cast<T&>(c).*member).set(tmp);
      return true;
    };
    f.is_dirty = [member](const Component& c) { return (static_cast<const T&>(c).*member).dirty(); };
    f.clear_dirty = [member](Component& c) { (static_cast<T&>(c).*member).clear_dirty(); };
    info_.fields_.push_back(std::move(f));
    return *this;
  }

  // A server command: issued on the peer that owns the object, run on the server.
  template <class B, class... Args>
    requires std::is_base_of_v<B, T>
  ClassBuilder& command(std::string name, void (B::*fn)(Args...), RemoteCallOptions options = {}) {
    return remote<Args...>(RemoteKind::Command, std::move(name), fn, options);
  }
  // A client call: issued by the server, run on every client's copy of the object.
  template <class B, class... Args>
    requires std::is_base_of_v<B, T>
  ClassBuilder& client_call(std::string name, void (B::*fn)(Args...), RemoteCallOptions options = {}) {
    return remote<Args...>(RemoteKind::ClientCall, std::move(name), fn, options);
  }

  template <class R, class B, class... Args>
    requires std::is_base_of_v<B, T>
  ClassBuilder& op(std::string name, R (B::*fn)(Args...)) {
    return add_op<R, Args...>(std::move(name), [fn](T& self, auto&&... a) -> R { return (self.*fn)(a...); });
  }
  template <class R, class B, class... Args>
    requires std::is_base_of_v<B, T>
  ClassBuilder& op(std::string name, R (B::*fn)(Args...) const) {
    return add_op<R, Args...>(std::move(name), [fn](T& self, auto&&... a) -> R { return (self.*fn)(a...); });
  }

  template <class B, class... Args>
    requires std::is_base_of_v<B, T>
  ClassBuilder& routine(std::string name, Routine (B::*fn)(Args...));

  // Names the values of the field just added (an enumeration's, in order from 0, or the
  // words a string field takes), for the editor's drop-down list.
  ClassBuilder& choices(std::vector<std::string> names) {
    if (info_.fields_.empty()) throw std::logic_error(info_.name_ + ": choices() before any field");
    info_.fields_.back().choices = std::move(names);
    return *this;
  }

 private:
  template <class... Args, class B>
  ClassBuilder& remote(RemoteKind kind, std::string name, void (B::*fn)(Args...), const RemoteCallOptions& options) {
    static_assert((wire_encodable_v<Args> && ...), "every argument of a remote call must travel on the wire");
    const std::int32_t id = options.id.value_or(remote_call_id(info_.name_, name));
    for (const auto& o : info_.operations_)
      if (o.remote != RemoteKind::None && o.remote_id == id)
        throw std::logic_error(info_.name_ + "." + name + ": remote call identifier already used by " + o.name);
    if (info_.base_ && info_.base_->remote_call(id))
      throw std::logic_error(info_.name_ + "." + name + ": remote call identifier already used by a base class");
    op(name, fn);
    OperationInfo& o = info_.operations_.back();
    o.remote = kind;
    o.remote_id = id;
    o.channel = options.channel;
    o.requires_owner = options.requires_owner;
    return *this;
  }

  template <class R, class... Args, class F>
  ClassBuilder& add_op(std::string name, F call) {
    OperationInfo o;
    o.name = std::move(name);
    o.params = {FieldTraits<std::remove_cvref_t<Args>>::desc()...};
    if constexpr (std::is_void_v<R>) o.result = TypeDesc{ValueType::None};
    else o.result = FieldTraits<std::remove_cvref_t<R>>::desc();
    o.invoke = [call](Component& c, std::span<const Value> args) -> Value {
      return [&]<std::size_t... I>(std::index_sequence<I...>) -> Value {
        T& self = static_cast<T&>(c);
        if constexpr (std::is_void_v<R>) {
          call(self, FieldTraits<std::remove_cvref_t<Args>>::unwrap(args[I])...);
          return Value{};
        } else {
          return FieldTraits<std::remove_cvref_t<R>>::to_value(
              call(self, FieldTraits<std::remove_cvref_t<Args>>::unwrap(args[I])...));
        }
      }(std::index_sequence_for<Args...>{});
    };
    info_.operations_.push_back(std::move(o));
    return *this;
  }

  ClassInfo& info_;
};

class ClassRegistry {
 public:
  static ClassRegistry& instance();

  // Registers T under `name`; T::describe(ClassBuilder<T>&) lists its members when it
  // has one. Base is the registered parent class (Component for plain behaviours).
  template <class T, class Base = Component>
  ClassInfo& add(std::string name);

  const ClassInfo* find(std::string_view name) const;
  template <class T>
  const ClassInfo* info_of() const {
    auto it = by_type_.find(std::type_index(typeid(T)));
    return it == by_type_.end() ? nullptr : it->second;
  }
  const ClassInfo* info_of(std::type_index type) const {
    auto it = by_type_.find(type);
    return it == by_type_.end() ? nullptr : it->second;
  }
  std::vector<const ClassInfo*> all() const;

 private:
  ClassRegistry();
  std::map<std::string, std::unique_ptr<ClassInfo>, std::less<>> classes_;
  std::unordered_map<std::type_index, ClassInfo*> by_type_;
};

// ---- calls by name (each logs an error line and changes nothing on failure) -------

// Calls `class_name.operation` on `object` (class_name empty: the first component that
// has the operation). Arguments convert to the parameter types.
bool call_operation(Component& target, std::string_view operation, std::span<const Value> args,
                    Value* result = nullptr);
bool start_routine_by_name(Component& target, std::string_view routine, std::span<const Value> args);
bool set_field(Component& target, std::string_view field, const Value& value);
std::optional<Value> get_field(const Component& target, std::string_view field);
// Sends `operation` to every component of `object` that has it (animation events and
// widget targets that name an object rather than a component).
bool send_message(GameObject& object, std::string_view operation, std::span<const Value> args = {});

// ---- hook detection ---------------------------------------------------------

template <class T>
constexpr std::uint32_t hooks_of() {
  std::uint32_t h = 0;
  if constexpr (!std::is_same_v<decltype(&T::on_frame), void (Component::*)()>) h |= kHookFrame;
  if constexpr (!std::is_same_v<decltype(&T::on_physics_step), void (Component::*)()>) h |= kHookPhysicsStep;
  if constexpr (!std::is_same_v<decltype(&T::on_late_frame), void (Component::*)()>) h |= kHookLateFrame;
  if constexpr (!std::is_same_v<decltype(&T::on_gui), void (Component::*)()>) h |= kHookGui;
  if constexpr (!std::is_same_v<decltype(&T::on_trigger_enter), void (Component::*)(GameObject&)>) h |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::on_trigger_stay), void (Component::*)(GameObject&)>) h |= kHookTrigger;
  if constexpr (!std::is_same_v<decltype(&T::on_trigger_exit), void (Component::*)(GameObject&)>) h |= kHookTrigger;
  return h;
}

template <class T>
concept Describable = requires(ClassBuilder<T>& b) { T::describe(b); };

template <class T, class Base>
ClassInfo& ClassRegistry::add(std::string name) {
  static_assert(std::is_base_of_v<Component, T>);
  auto info = std::make_unique<ClassInfo>();
  ClassInfo& ref = *info;
  ref.name_ = name;
  ref.type_ = std::type_index(typeid(T));
  if constexpr (!std::is_same_v<Base, Component>) {
    static_assert(std::is_base_of_v<Base, T>);
    ref.base_ = info_of<Base>();
  }
  ref.hooks_ = hooks_of<T>();
  if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
    ref.factory_ = [] { return std::unique_ptr<Component>(new T()); };
  }
  if constexpr (Describable<T>) {
    ClassBuilder<T> builder(ref);
    T::describe(builder);
  }
  ref.index_network_members();
  by_type_[ref.type_] = &ref;
  classes_[name] = std::move(info);
  return ref;
}

}  // namespace engine

#include "engine/core/routine.h"

namespace engine {

template <class T>
template <class B, class... Args>
  requires std::is_base_of_v<B, T>
ClassBuilder<T>& ClassBuilder<T>::routine(std::string name, Routine (B::*fn)(Args...)) {
  RoutineInfo r;
  r.name = std::move(name);
  r.params = {FieldTraits<std::remove_cvref_t<Args>>::desc()...};
  r.start = [fn](Component& c, std::span<const Value> args) -> Routine {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (static_cast<T&>(c).*fn)(FieldTraits<std::remove_cvref_t<Args>>::unwrap(args[I])...);
    }(std::index_sequence_for<Args...>{});
  };
  info_.routines_.push_back(std::move(r));
  return *this;
}

}  // namespace engine
