// Inside the scene reader: field values to and from JSON, for the engine's own readers and writers.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/value.h"

namespace engine {

class GameObject;
struct TypeDesc;

// Converts a JSON value to a registry value of the given type. References to objects
// are resolved against `context` (the object that owns the field) and `root` (the scene
// or template root; null for a scene); assets are loaded by the engine of the context's
// scene. Returns nothing when it does not fit.
std::optional<Value> json_to_value(const nlohmann::json& j, const TypeDesc& type, GameObject* context,
                                   GameObject* root, std::string& error);
// The reverse, for tools that save objects (references become paths from `root`).
nlohmann::json value_to_json(const Value& v, const GameObject* root);
// Saves an object tree in the template format.
nlohmann::json object_to_json(const GameObject& object, const GameObject* root);

}  // namespace engine
