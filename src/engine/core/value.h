// Dynamically typed values: what fields, operation arguments and console words carry
// when the game does something "by name".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/asset.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/curve.h"
#include "engine/math/quat.h"
#include "engine/math/vec.h"

namespace engine {

class GameObject;
class Component;
class ClassInfo;

enum class ValueType {
  None,
  Bool,
  Int,
  Float,
  Double,
  String,
  Vec2,
  Vec3,
  Quat,
  Color,
  Curve,
  Object,     // a scene object
  Component,  // a component of a given class
  Asset,      // a shared resource of a given kind
  List,       // a list of one element type
  Any,        // whatever the caller passes (an "object" parameter)
};

const char* to_string(ValueType t);

struct ObjectRef {
  Handle<GameObject> handle;
  bool operator==(const ObjectRef&) const = default;
};
struct ComponentRef {
  Handle<Component> handle;
  bool operator==(const ComponentRef&) const = default;
};

class Value;
using ValueList = std::vector<Value>;

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int32_t, float, double, std::string, Vec2, Vec3, Quat,
                               Color, Curve, ObjectRef, ComponentRef, AssetRef, ValueList>;

  // Defined out of line: every unit includes this header, and the variant's
  // constructors are costly to compile again and again.
  Value();
  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  ~Value();
  Value(bool v);
  Value(int v);
  Value(float v);
  Value(double v);
  Value(const char* v);
  Value(std::string v);
  Value(Vec2 v);
  Value(Vec3 v);
  Value(Quat v);
  Value(Color v);
  Value(Curve v);
  Value(ObjectRef v);
  Value(ComponentRef v);
  Value(AssetRef v);
  Value(ValueList v);
  Value(GameObject* object);
  Value(Component* component);

  ValueType type() const;
  bool is_none() const;
  template <class T>
  bool is() const { return std::holds_alternative<T>(v_); }
  template <class T>
  const T& get() const { return std::get<T>(v_); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&v_); }
  const Storage& storage() const { return v_; }

  // Conversions used when a value meets a typed slot. Numbers convert among themselves
  // (a float slot takes 3; an int slot takes 3.0 but not 3.5); nothing else converts.
  std::optional<bool> as_bool() const;
  std::optional<std::int32_t> as_int() const;
  std::optional<float> as_float() const;
  std::optional<double> as_double() const;
  const std::string* as_string() const;
  GameObject* as_object() const;        // also the owner of a component
  Component* as_component() const;

  // Printed form: integers in decimal, floats in shortest round-trip form, bools
  // true/false, strings raw, vectors "(x, y, z)", objects by name.
  std::string to_display() const;

  bool operator==(const Value& o) const;

 private:
  Storage v_;
};

// Reads a console word as a value of the given type ("3", "2.5", "true", "(1, 2, 3)"
// or "1,2,3"). For Any: an integer, a number, true/false, else the text itself.
std::optional<Value> parse_value(const std::string& text, ValueType type);

}  // namespace engine
