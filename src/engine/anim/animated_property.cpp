/*
 * Turns the name of an animation curve's target into an AnimatedProperty. The text is split at its
 * first dot, and the head is looked up first among a fixed table of pose names and then in the
 * class registry, where the rest is split again into field and part. Each failure writes a reason
 * to `error` and returns nothing, while success leaves `error` untouched. A field result points at
 * the registry's own class and field records instead of copying them.
 */
#include "engine/anim/animated_property.h"

#include "engine/core/registry.h"

namespace engine {

namespace {

// Index of `part` in `names` ("xyz", "rgba"), or -1.
int axis_of(std::string_view part, std::string_view names) {
  // The size test also guards front() against an empty part, so "position" and "position.xy" both
  // end up as -1.
  if (part.size() != 1) return -1;
  const size_t i = names.find(part.front());
  return i == std::string_view::npos ? -1 : int(i);
}

struct BuiltIn {
  std::string_view name;
  PropertyKind kind;
  std::string_view axes;  // empty: takes no axis
};

constexpr BuiltIn kBuiltIns[] = {
    {"position", PropertyKind::Position, "xyz"},     {"rotation", PropertyKind::EulerRotation, "xyz"},
    {"quaternion", PropertyKind::QuatRotation, "xyzw"}, {"scale", PropertyKind::Scale, "xyz"},
    {"active", PropertyKind::Active, ""},
};

// The parts of a vector-like field type, or empty for a scalar that curves drive whole.
std::optional<std::string_view> field_axes(ValueType type) {
  // The two empty-looking answers differ: an empty string means a number that takes no part,
  // nullopt a type that curves cannot drive.
  switch (type) {
    case ValueType::Float:
    case ValueType::Double:
    case ValueType::Int:
    case ValueType::Bool: return std::string_view{};
    case ValueType::Vec2: return std::string_view{"xy"};
    case ValueType::Vec3: return std::string_view{"xyz"};
    case ValueType::Quat: return std::string_view{"xyzw"};
    case ValueType::Color: return std::string_view{"rgba"};
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<AnimatedProperty> parse_animated_property(std::string_view text, std::string& error) {
  AnimatedProperty p;
  p.text = std::string(text);
  const size_t dot = text.find('.');
  // Without a dot, substr runs to the end and the whole text is the head. "Tank.offset.y" gives
  // head "Tank" and rest "offset.y".
  const std::string_view head = text.substr(0, dot);
  const std::string_view rest = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);

  // The table is searched before the registry, so a registered class that shared one of these
  // names could not be reached.
  for (const BuiltIn& b : kBuiltIns) {
    if (head != b.name) continue;
    p.kind = b.kind;
    if (b.axes.empty()) {
      // The dot is tested, not `rest`, so "active." is refused although nothing follows its dot.
      if (dot == std::string_view::npos) return p;
      error = "\"" + std::string(b.name) + "\" takes no axis";
      return std::nullopt;
    }
    p.axis = axis_of(rest, b.axes);
    if (p.axis >= 0) return p;
    error = "\"" + std::string(b.name) + "\" needs an axis: one of " + std::string(b.axes);
    return std::nullopt;
  }

  // "Class.field" or "Class.field.part".
  const ClassInfo* cls = ClassRegistry::instance().find(head);
  if (!cls || dot == std::string_view::npos) {
    error = "unknown property (neither a pose property, \"active\", nor Class.field of a registered class)";
    return std::nullopt;
  }
  const size_t dot2 = rest.find('.');
  const std::string_view field_name = rest.substr(0, dot2);
  const std::string_view part = dot2 == std::string_view::npos ? std::string_view{} : rest.substr(dot2 + 1);
  const FieldInfo* field = cls->field(field_name);
  if (!field) {
    error = cls->name() + " has no field \"" + std::string(field_name) + "\"";
    return std::nullopt;
  }
  const auto axes = field_axes(field->type.type);
  if (!axes) {
    error = cls->name() + "." + field->name + " is a " + field->type.describe() + ", not a number";
    return std::nullopt;
  }
  p.kind = PropertyKind::Field;
  p.component_class = cls;
  p.field = field;
  p.field_type = field->type.type;
  if (axes->empty()) {
    if (dot2 == std::string_view::npos) return p;
    error = cls->name() + "." + field->name + " is a single number and takes no part";
    return std::nullopt;
  }
  // The axis is the letter's place in the type's own list, so part "b" of a Color gives 2. A
  // missing part is empty and fails here too.
  p.axis = axis_of(part, *axes);
  if (p.axis >= 0) return p;
  error = cls->name() + "." + field->name + " needs a part: one of " + std::string(*axes);
  return std::nullopt;
}

}  // namespace engine
