/*
 * Carries dynamically typed values between C++ types, console words and printed text. The
 * variant's active alternative is the only record of a value's type: `type()` maps its index to a
 * `ValueType`, and the `as_` methods convert on reading without changing what is stored.
 * `parse_value` goes from a word to a `Value` through strict number readers that must use up the
 * whole word, and `to_display` goes back to text. Objects and components travel as handles, so a
 * reader has to expect an empty one.
 */
#include "engine/core/value.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/component.h"
#include "engine/core/field_traits.h"
#include "engine/core/game_object.h"

namespace engine {

const char* to_string(ValueType t) {
  switch (t) {
    case ValueType::None: return "none";
    case ValueType::Bool: return "bool";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::Double: return "double";
    case ValueType::String: return "string";
    case ValueType::Vec2: return "vector2";
    case ValueType::Vec3: return "vector3";
    case ValueType::Quat: return "rotation";
    case ValueType::Color: return "colour";
    case ValueType::Curve: return "curve";
    case ValueType::Object: return "object";
    case ValueType::Component: return "component";
    case ValueType::Asset: return "asset";
    case ValueType::List: return "list";
    case ValueType::Any: return "any";
  }
  // Reached only by a number cast to `ValueType` that matches no enumerator.
  return "?";
}

std::string TypeDesc::describe() const {
  if (type == ValueType::Asset && asset_kind) return asset_kind;
  // Recurses through the element types, so a list of lists of ints reads "list of list of int". A
  // list without an element type falls through to plain "list".
  if (type == ValueType::List && element) return "list of " + element->describe();
  return to_string(type);
}

Value::Value() = default;
Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;
Value::~Value() = default;
Value::Value(bool v) : v_(v) {}
// The cast names the exact alternative that `type()`, `as_int` and `get_if<std::int32_t>` look
// for.
Value::Value(int v) : v_(std::int32_t(v)) {}
Value::Value(float v) : v_(v) {}
Value::Value(double v) : v_(v) {}
// Without this overload a string literal would pick the `bool` constructor, since pointer to bool
// is a standard conversion and beats the one to `std::string`.
Value::Value(const char* v) : v_(std::string(v)) {}
Value::Value(std::string v) : v_(std::move(v)) {}
Value::Value(Vec2 v) : v_(v) {}
Value::Value(Vec3 v) : v_(v) {}
Value::Value(Quat v) : v_(v) {}
Value::Value(Color v) : v_(v) {}
Value::Value(Curve v) : v_(std::move(v)) {}
Value::Value(ObjectRef v) : v_(v) {}
Value::Value(ComponentRef v) : v_(v) {}
Value::Value(AssetRef v) : v_(std::move(v)) {}
Value::Value(ValueList v) : v_(std::move(v)) {}
bool Value::is_none() const { return std::holds_alternative<std::monostate>(v_); }
const std::string* Value::as_string() const { return get_if<std::string>(); }

// A null pointer still gives an `ObjectRef`, so `type()` answers Object and `is_none()` is false.
Value::Value(GameObject* object) : v_(ObjectRef{Handle<GameObject>(object)}) {}
Value::Value(Component* component) : v_(ComponentRef{Handle<Component>(component)}) {}

// The case numbers follow the order of `Value::Storage`. Inserting an alternative anywhere but at
// the end shifts those after it, so both lists must change together. Any describes a slot and is
// not returned here.
ValueType Value::type() const {
  switch (v_.index()) {
    case 0: return ValueType::None;
    case 1: return ValueType::Bool;
    case 2: return ValueType::Int;
    case 3: return ValueType::Float;
    case 4: return ValueType::Double;
    case 5: return ValueType::String;
    case 6: return ValueType::Vec2;
    case 7: return ValueType::Vec3;
    case 8: return ValueType::Quat;
    case 9: return ValueType::Color;
    case 10: return ValueType::Curve;
    case 11: return ValueType::Object;
    case 12: return ValueType::Component;
    case 13: return ValueType::Asset;
    case 14: return ValueType::List;
  }
  // A variant left valueless by an exception has index `variant_npos` and counts as None.
  return ValueType::None;
}

// Only the integers 0 and 1 pass for a bool: 2 gives nothing, and neither does the float 1.0.
std::optional<bool> Value::as_bool() const {
  if (auto b = get_if<bool>()) return *b;
  if (auto i = get_if<std::int32_t>()) {
    if (*i == 0 || *i == 1) return *i == 1;
  }
  return std::nullopt;
}

std::optional<std::int32_t> Value::as_int() const {
  if (auto i = get_if<std::int32_t>()) return *i;
  double d;
  if (auto f = get_if<float>()) d = *f;
  else if (auto dd = get_if<double>()) d = *dd;
  else return std::nullopt;
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined. Both bounds are exact in a double, and a float widens without loss, so 3.0 gives 3
  // while 3.5, NaN and 2147483648.0 give nothing.
  if (!std::isfinite(d) || d != std::trunc(d) || d > 2147483647.0 || d < -2147483648.0) return std::nullopt;
  return std::int32_t(d);
}

std::optional<float> Value::as_float() const {
  if (auto f = get_if<float>()) return *f;
  if (auto d = get_if<double>()) return float(*d);
  // Integers beyond 2^24 may round: 16777217 becomes 16777216. `as_double` holds every int32
  // exactly.
  if (auto i = get_if<std::int32_t>()) return float(*i);
  return std::nullopt;
}

std::optional<double> Value::as_double() const {
  if (auto d = get_if<double>()) return *d;
  if (auto f = get_if<float>()) return double(*f);
  if (auto i = get_if<std::int32_t>()) return double(*i);
  return std::nullopt;
}

GameObject* Value::as_object() const { return value_to_object(*this); }
Component* Value::as_component() const { return value_to_component(*this); }

std::string Value::to_display() const {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int32_t i) const { return std::to_string(i); }
    std::string operator()(float f) const { return format_float(f); }
    std::string operator()(double d) const { return format_double(d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(Vec2 v) const { return to_string(v); }
    std::string operator()(Vec3 v) const { return to_string(v); }
    std::string operator()(Quat q) const {
      // Raw x, y, z, w, not angles; `parse_value` reads four numbers back as the same components.
      return "(" + format_float(q.x) + ", " + format_float(q.y) + ", " + format_float(q.z) + ", " +
             format_float(q.w) + ")";
    }
    std::string operator()(Color c) const { return to_string(c); }
    std::string operator()(const Curve& c) const { return "curve(" + std::to_string(c.keys().size()) + " keys)"; }
    std::string operator()(const ObjectRef& r) const { return r.handle ? r.handle->name() : "null"; }
    std::string operator()(const ComponentRef& r) const {
      return r.handle ? r.handle->name() + " (" + r.handle->class_name() + ")" : "null";
    }
    std::string operator()(const AssetRef& a) const { return a ? a->key() : "null"; }
    std::string operator()(const ValueList& l) const {
      std::string out = "[";
      for (size_t i = 0; i < l.size(); ++i) {
        if (i) out += ", ";
        // Nested lists recurse. Strings are not quoted, so a list holding "a, b" prints the same
        // as one holding "a" and "b"; the text is for reading, not for parsing back.
        out += l[i].to_display();
      }
      return out + "]";
    }
  };
  return std::visit(Visitor{}, v_);
}

bool Value::operator==(const Value& o) const {
  if (type() != o.type()) {
    // Numbers compare by value whatever their kind.
    auto a = as_double(), b = o.as_double();
    // Int 3 equals Float 3.0, but Float 0.1 differs from Double 0.1 because the float is widened,
    // not rounded. A bool has no `as_double`, so true never equals Int 1, and an empty object
    // reference does not equal None.
    return a && b && *a == *b;
  }
  return v_ == o.v_;
}

// ---- parsing console words ------------------------------------------------------

namespace {

bool parse_int(const std::string& s, std::int32_t& out) {
  if (s.empty()) return false;
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  // The pointer test refuses trailing text such as "12a"; the error code refuses an empty digit
  // run and numbers beyond 32 bits.
  return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

// Finite numbers only: "nan" and "inf" are no position, speed or time.
bool parse_double(const std::string& s, double& out) {
  // Needed by the `strtod` branch, which would otherwise stop at the start of an empty word, match
  // its end and report 0.
  if (s.empty()) return false;
#ifdef __cpp_lib_to_chars
  auto res = std::from_chars(s.data(), s.data() + s.size(), out);
  return res.ec == std::errc() && res.ptr == s.data() + s.size() && std::isfinite(out);
#else
  // The browser build's standard library has no floating-point from_chars: strtod, held to
  // what from_chars takes (no leading space or plus sign, no hexadecimal).
  if (std::isspace(static_cast<unsigned char>(s[0])) || s[0] == '+' || s.find_first_of("xXpP") != std::string::npos)
    return false;
  char* end = nullptr;
  // `strtod` sets `errno` on a range error but does not clear it, so a stale value would refuse a
  // good number.
  errno = 0;
  out = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size() && std::isfinite(out);
#endif
}

bool parse_float(const std::string& s, float& out) {
  double d;
  // 1e39 fits a double but not a float, and is refused here before the narrowing cast.
  if (!parse_double(s, d) || std::fabs(d) > double(std::numeric_limits<float>::max())) return false;
  out = float(d);
  return true;
}

bool parse_numbers(std::string s, std::vector<float>& out) {
  if (!s.empty() && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
  size_t start = 0;
  // `<=` lets a trailing comma fail: in "1,2," the start reaches 4, the length, and the empty last
  // part is refused. After a normal last number the start is one past the length and the loop
  // ends. On failure `out` may hold the numbers read so far.
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    std::string part = s.substr(start, comma - start);
    const auto b = part.find_first_not_of(' '), e = part.find_last_not_of(' ');
    if (b == std::string::npos) return false;
    part = part.substr(b, e - b + 1);
    float f;
    if (!parse_float(part, f)) return false;
    out.push_back(f);
    start = comma + 1;
  }
  return true;
}

}  // namespace

std::optional<Value> parse_value(const std::string& text, ValueType type) {
  switch (type) {
    case ValueType::Bool:
      if (text == "true" || text == "1") return Value(true);
      if (text == "false" || text == "0") return Value(false);
      return std::nullopt;
    case ValueType::Int: {
      std::int32_t i;
      if (parse_int(text, i)) return Value(int(i));
      double d;
      // Takes whole numbers written another way, such as "3.0" or "1e3"; "3.5" is refused.
      if (parse_double(text, d) && d == std::trunc(d) && std::fabs(d) < 2147483648.0) return Value(int(d));
      return std::nullopt;
    }
    case ValueType::Float: {
      float f;
      if (parse_float(text, f)) return Value(f);
      return std::nullopt;
    }
    case ValueType::Double: {
      double d;
      if (parse_double(text, d)) return Value(d);
      return std::nullopt;
    }
    case ValueType::String: return Value(text);
    case ValueType::Vec2:
    case ValueType::Vec3:
    case ValueType::Quat:
    case ValueType::Color: {
      std::vector<float> n;
      if (!parse_numbers(text, n)) return std::nullopt;
      if (type == ValueType::Vec2 && n.size() == 2) return Value(Vec2{n[0], n[1]});
      if (type == ValueType::Vec3 && n.size() == 3) return Value(Vec3{n[0], n[1], n[2]});
      // The count picks the meaning: three numbers are Euler angles in degrees, four are the
      // quaternion itself, taken without normalising.
      if (type == ValueType::Quat && n.size() == 3) return Value(Quat::euler(n[0], n[1], n[2]));
      if (type == ValueType::Quat && n.size() == 4) return Value(Quat{n[0], n[1], n[2], n[3]});
      if (type == ValueType::Color && (n.size() == 3 || n.size() == 4))
        return Value(Color{n[0], n[1], n[2], n.size() == 4 ? n[3] : 1.0f});
      return std::nullopt;
    }
    // The order matters: "1" becomes an Int, not a bool, and "3.0" a Float. "99999999999"
    // overflows the integer reader and becomes the nearest Float. Text is the last resort, so Any
    // never fails.
    case ValueType::Any: {
      std::int32_t i;
      if (parse_int(text, i)) return Value(int(i));
      float f;
      if (parse_float(text, f)) return Value(f);
      if (text == "true") return Value(true);
      if (text == "false") return Value(false);
      return Value(text);
    }
    default: return std::nullopt;
  }
}

// ---- object and component references ------------------------------------------------

GameObject* value_to_object(const Value& v) {
  if (auto r = v.get_if<ObjectRef>()) return r->handle.get();
  // A component stands for its owner; `value_to_component` has no reverse, since an object does
  // not say which component is meant.
  if (auto c = v.get_if<ComponentRef>()) return c->handle ? &c->handle->game_object() : nullptr;
  return nullptr;
}

Component* value_to_component(const Value& v) {
  if (auto c = v.get_if<ComponentRef>()) return c->handle.get();
  return nullptr;
}

Value FieldTraits<Handle<GameObject>>::to_value(const Handle<GameObject>& h) { return object_to_value(h.get()); }
Handle<GameObject> FieldTraits<Handle<GameObject>>::unwrap(const Value& v) { return Handle<GameObject>(value_to_object(v)); }
// Returns false, leaving `out` untouched, only for a value that is no reference at all, such as a
// number or text. None empties the slot and counts as success.
bool FieldTraits<Handle<GameObject>>::from_value(const Value& v, Handle<GameObject>& out) {
  if (v.is_none()) return out.reset(), true;
  GameObject* o = value_to_object(v);
  if (!o) {
    // A reference to something already destroyed empties the slot.
    if (v.is<ObjectRef>() || v.is<ComponentRef>()) return out.reset(), true;
    return false;
  }
  out = Handle<GameObject>(o);
  return true;
}

Value object_to_value(const GameObject* o) { return Value(ObjectRef{Handle<GameObject>(o)}); }
Value component_to_value(const Component* c) { return Value(ComponentRef{Handle<Component>(c)}); }

}  // namespace engine
