// What one animation curve drives, parsed from its name in a clip: a part of the local
// pose, the active flag, or a numeric (part of a) registered component field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/value.h"

namespace engine {

class ClassInfo;
struct FieldInfo;

enum class PropertyKind {
  Position,       // local position, axis 0..2
  EulerRotation,  // local Euler angles in degrees, axis 0..2
  QuatRotation,   // local rotation as a quaternion, axis 0..3 (x, y, z, w)
  Scale,          // local scale, axis 0..2
  Active,         // the object's own active flag: value > 0.5 means active
  Field,          // a registered field of a component
};

struct AnimatedProperty {
  PropertyKind kind = PropertyKind::Position;
  // The component of a vector-like property (x y z w, or r g b a); -1 for a scalar field.
  int axis = -1;
  const ClassInfo* component_class = nullptr;  // Field only
  const FieldInfo* field = nullptr;            // Field only
  ValueType field_type = ValueType::None;      // Field only
  std::string text;                            // as written
};

// Parses a property name; unknown names, classes and fields, and fields that are not
// numeric, give nothing and a reason in `error`.
std::optional<AnimatedProperty> parse_animated_property(std::string_view text, std::string& error);

}  // namespace engine
