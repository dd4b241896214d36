// A field's value from the words a designer types for it (the command line's `set`, a
// text field of the property form): "null" for no object or asset, an asset's key or its
// inline description ({"shape": "gear", ...}), and whatever the console reads otherwise.
// The printed form of a value for such a field, the other way.
#pragma once

#include <optional>
#include <string>

#include "engine/core/field_traits.h"
#include "engine/core/value.h"

namespace engine {

class Engine;

// Nothing, with `why`, when the words do not make a value of that type.
std::optional<Value> field_value_from_words(Engine& engine, const TypeDesc& type, const std::string& words,
                                            std::string& why);
// What a text field shows for a value (an asset by its key or description).
std::string field_value_words(const Value& value);

}  // namespace engine
