// How C++ member types map to registry values: each supported type says what it is
// (TypeDesc) and converts to and from Value.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/object.h"
#include "engine/core/value.h"

namespace engine {

class GameObject;
class Component;

// Describes a type at run time, so code that handles values need not be a template. The members
// after `type` belong to particular kinds and keep their defaults otherwise: the description of a
// bool sets `type` alone.
struct TypeDesc {
  ValueType type = ValueType::None;
  std::type_index component_type = typeid(void);  // for Component: the C++ class
  const char* asset_kind = nullptr;               // for Asset: the kind's name
  // Held by pointer because a struct cannot contain itself by value. Nested lists form a chain:
  // `std::vector<std::vector<int>>` gives List, whose element is List, whose element is Int.
  std::shared_ptr<const TypeDesc> element;        // for List
  // Checks that a component fits (set by FieldTraits for component references).
  bool (*component_fits)(const Component*) = nullptr;
  // Checks that an asset fits.
  bool (*asset_fits)(const Asset*) = nullptr;

  std::string describe() const;
};

// Left undefined on purpose: using a type without a specialization is a compile error rather than
// a silent miss. The second parameter gives the conditional specializations below a place for
// their enable_if.
template <class T, class = void>
struct FieldTraits;

// The part shared by types that sit directly in a Value. `Stored` is the type asked of the Value
// when it differs in name from the member's, as with int and std::int32_t.
template <class T, ValueType VT, class Stored = T>
struct PlainTraits {
  static TypeDesc desc() { return TypeDesc{VT}; }
  static Value to_value(const T& v) { return Value(Stored(v)); }
  // Asks for exactly `Stored`, without the `as_` conversions that from_value goes through, so the
  // value should already be of the described type.
  static T unwrap(const Value& v) { return T(v.get<Stored>()); }
};

template <>
struct FieldTraits<bool> : PlainTraits<bool, ValueType::Bool> {
  // Returns whether the value converted. On failure `out` is untouched, so a member keeps the
  // value it had; the number traits below follow the same rule.
  static bool from_value(const Value& v, bool& out) {
    auto b = v.as_bool();
    if (b) out = *b;
    return b.has_value();
  }
};
template <>
struct FieldTraits<int> : PlainTraits<int, ValueType::Int, std::int32_t> {
  static bool from_value(const Value& v, int& out) {
    auto i = v.as_int();
    if (i) out = *i;
    return i.has_value();
  }
};
template <>
struct FieldTraits<float> : PlainTraits<float, ValueType::Float> {
  static bool from_value(const Value& v, float& out) {
    auto f = v.as_float();
    if (f) out = *f;
    return f.has_value();
  }
};
template <>
struct FieldTraits<double> : PlainTraits<double, ValueType::Double> {
  static bool from_value(const Value& v, double& out) {
    auto f = v.as_double();
    if (f) out = *f;
    return f.has_value();
  }
};

// For types taken without conversion: the value must hold a T itself. A Vec2 offered to a Vec3
// member returns false and leaves the member as it was.
template <class T, ValueType VT>
struct ExactTraits : PlainTraits<T, VT> {
  static bool from_value(const Value& v, T& out) {
    if (auto p = v.get_if<T>()) {
      out = *p;
      return true;
    }
    return false;
  }
};
template <>
struct FieldTraits<std::string> : ExactTraits<std::string, ValueType::String> {};
template <>
struct FieldTraits<Vec2> : ExactTraits<Vec2, ValueType::Vec2> {};
template <>
struct FieldTraits<Vec3> : ExactTraits<Vec3, ValueType::Vec3> {};
template <>
struct FieldTraits<Quat> : ExactTraits<Quat, ValueType::Quat> {};
template <>
struct FieldTraits<Color> : ExactTraits<Color, ValueType::Color> {};
template <>
struct FieldTraits<Curve> : ExactTraits<Curve, ValueType::Curve> {};

// An "object" parameter: takes whatever the caller passes.
template <>
struct FieldTraits<Value> {
  static TypeDesc desc() { return TypeDesc{ValueType::Any}; }
  static Value to_value(const Value& v) { return v; }
  static Value unwrap(const Value& v) { return v; }
  // Cannot fail: even a none value is accepted and stored as it is.
  static bool from_value(const Value& v, Value& out) {
    out = v;
    return true;
  }
};

// Enums travel as their number and are described as a plain Int, so the enum's own type is not
// kept. Reordering the enumerators therefore changes what an existing Value means.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static TypeDesc desc() { return TypeDesc{ValueType::Int}; }
  static Value to_value(E v) { return Value(int(v)); }
  static E unwrap(const Value& v) { return E(v.get<std::int32_t>()); }
  static bool from_value(const Value& v, E& out) {
    auto i = v.as_int();
    if (i) out = E(*i);
    return i.has_value();
  }
};

// Declared here without bodies because GameObject and Component are only forward-declared at this
// point.
GameObject* value_to_object(const Value& v);
Component* value_to_component(const Value& v);
Value object_to_value(const GameObject* o);
Value component_to_value(const Component* c);

template <>
struct FieldTraits<Handle<GameObject>> {
  static TypeDesc desc() { return TypeDesc{ValueType::Object}; }
  static Value to_value(const Handle<GameObject>& h);
  static Handle<GameObject> unwrap(const Value& v);
  static bool from_value(const Value& v, Handle<GameObject>& out);
};
// Raw pointers have no from_value, so they suit arguments and results, not slots that are assigned
// from a Value. A vector of them cannot be unwrapped either, since that calls the element's
// from_value; use a vector of handles.
template <>
struct FieldTraits<GameObject*> {
  static TypeDesc desc() { return TypeDesc{ValueType::Object}; }
  static Value to_value(GameObject* o) { return object_to_value(o); }
  static GameObject* unwrap(const Value& v) { return value_to_object(v); }
};

template <class C>
struct ComponentTraitsBase {
  // Accepts C and classes derived from it; a null pointer does not fit.
  static bool fits(const Component* c) { return dynamic_cast<const C*>(c) != nullptr; }
  static TypeDesc desc() {
    TypeDesc d{ValueType::Component};
    d.component_type = std::type_index(typeid(C));
    // The function pointer carries the check for C to code that knows the class only through its
    // TypeDesc.
    d.component_fits = &fits;
    return d;
  }
  // A component slot also takes an object: its first component of the class.
  static C* resolve(const Value& v);
};

// Chosen when C is Component or derives from it. C must be fully defined where this is used,
// because is_base_of needs its definition.
template <class C>
struct FieldTraits<Handle<C>, std::enable_if_t<std::is_base_of_v<Component, C> && !std::is_same_v<C, GameObject>>>
    : ComponentTraitsBase<C> {
  static Value to_value(const Handle<C>& h) { return component_to_value(h.get()); }
  static Handle<C> unwrap(const Value& v) { return Handle<C>(ComponentTraitsBase<C>::resolve(v)); }
  static bool from_value(const Value& v, Handle<C>& out) {
    // None is a valid assignment that empties the slot, so it reports success.
    if (v.is_none()) return out.reset(), true;
    C* c = ComponentTraitsBase<C>::resolve(v);
    if (!c) {
      // A reference to something already destroyed empties the slot.
      if ((v.is<ObjectRef>() && !v.get<ObjectRef>().handle) || (v.is<ComponentRef>() && !v.get<ComponentRef>().handle))
        return out.reset(), true;
      // What remains is a value of another kind, or a live object or component that yields no C.
      // The slot keeps its old reference.
      return false;
    }
    out = Handle<C>(c);
    return true;
  }
};
template <class C>
struct FieldTraits<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> : ComponentTraitsBase<C> {
  static Value to_value(C* c) { return component_to_value(c); }
  static C* unwrap(const Value& v) { return ComponentTraitsBase<C>::resolve(v); }
};

// The slot shares ownership, so an asset stays alive as long as a member refers to it.
template <class A>
struct FieldTraits<std::shared_ptr<const A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
  static bool fits(const Asset* a) { return dynamic_cast<const A*>(a) != nullptr; }
  static TypeDesc desc() {
    TypeDesc d{ValueType::Asset};
    // Stores just the pointer, so kKind must outlive the description, as a string literal does.
    d.asset_kind = A::kKind;
    d.asset_fits = &fits;
    return d;
  }
  static Value to_value(const std::shared_ptr<const A>& a) { return Value(AssetRef(a)); }
  // Gives null both for a value that is no asset and for an asset of another class; from_value
  // tells these failures apart from an intended empty reference.
  static std::shared_ptr<const A> unwrap(const Value& v) {
    if (auto p = v.get_if<AssetRef>()) return std::dynamic_pointer_cast<const A>(*p);
    return nullptr;
  }
  static bool from_value(const Value& v, std::shared_ptr<const A>& out) {
    if (v.is_none()) return out.reset(), true;
    auto p = v.get_if<AssetRef>();
    if (!p) return false;
    if (!*p) return out.reset(), true;
    // Cast into a local first, so an asset of the wrong class leaves `out` unchanged.
    auto typed = std::dynamic_pointer_cast<const A>(*p);
    if (!typed) return false;
    out = std::move(typed);
    return true;
  }
};

template <class E>
struct FieldTraits<std::vector<E>> {
  using ET = FieldTraits<E>;
  static TypeDesc desc() {
    TypeDesc d{ValueType::List};
    d.element = std::make_shared<TypeDesc>(ET::desc());
    return d;
  }
  static Value to_value(const std::vector<E>& list) {
    ValueList out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(ET::to_value(e));
    return Value(std::move(out));
  }
  // Lenient: elements that fail to convert are dropped and later ones move up. If the second of
  // three fails, the result has two and the third lands at index 1. A value that is no list gives
  // an empty vector.
  static std::vector<E> unwrap(const Value& v) {
    std::vector<E> out;
    if (auto l = v.get_if<ValueList>())
      for (const auto& e : *l) {
        E tmp{};
        if (ET::from_value(e, tmp)) out.push_back(std::move(tmp));
      }
    return out;
  }
  // Strict, unlike unwrap: one bad element rejects the whole list. The result is built aside and
  // moved in at the end, so a failure at the last element still leaves `out` with its old
  // contents. An empty list succeeds and clears it.
  static bool from_value(const Value& v, std::vector<E>& out) {
    auto l = v.get_if<ValueList>();
    if (!l) return false;
    std::vector<E> tmp;
    tmp.reserve(l->size());
    for (const auto& e : *l) {
      // A separate item is needed for `std::vector<bool>`, whose packed elements cannot bind to
      // the `bool&` that from_value takes.
      E item{};
      if (!ET::from_value(e, item)) return false;
      tmp.push_back(std::move(item));
    }
    out = std::move(tmp);
    return true;
  }
};

}  // namespace engine

namespace engine {

// The member and argument types that can travel in a network message: numbers, text,
// vectors, rotations, colours, references to networked objects and arrays of these.
// Curves, assets and "any" values stay on their machine.
template <class T, class = void>
struct WireEncodable : std::false_type {};
// Arithmetic types outside this list give false: a short, a char or a 64-bit integer does not
// qualify, while an enum does whatever its underlying type.
template <class T>
struct WireEncodable<T, std::enable_if_t<std::is_arithmetic_v<T> || std::is_enum_v<T>>>
    : std::bool_constant<std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_same_v<T, float> ||
                         std::is_same_v<T, double> || std::is_enum_v<T>> {};
template <>
struct WireEncodable<std::string> : std::true_type {};
template <>
struct WireEncodable<Vec2> : std::true_type {};
template <>
struct WireEncodable<Vec3> : std::true_type {};
template <>
struct WireEncodable<Quat> : std::true_type {};
template <>
struct WireEncodable<Color> : std::true_type {};
template <>
struct WireEncodable<Handle<GameObject>> : std::true_type {};
template <>
struct WireEncodable<GameObject*> : std::true_type {};
template <class C>
struct WireEncodable<Handle<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> : std::true_type {};
template <class C>
struct WireEncodable<C*, std::enable_if_t<std::is_base_of_v<Component, C>>> : std::true_type {};
// A list is as encodable as its element, at any depth: a vector of vectors of int qualifies, a
// vector of Curve does not.
template <class E>
struct WireEncodable<std::vector<E>> : WireEncodable<E> {};
// Strips the reference and outer const first, so a `const std::string&` parameter counts as
// std::string. The const in `const GameObject*` belongs to the pointee and stays, so that type
// gives false.
template <class T>
inline constexpr bool wire_encodable_v = WireEncodable<std::remove_cvref_t<T>>::value;

}  // namespace engine
