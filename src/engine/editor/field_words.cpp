#include "engine/editor/field_words.h"

#include "engine/core/assets.h"
#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/core/scene_file.h"

namespace engine {

namespace {
bool is_reference(ValueType t) { return t == ValueType::Object || t == ValueType::Component || t == ValueType::Asset; }
}  // namespace

std::optional<Value> field_value_from_words(Engine& engine, const TypeDesc& type, const std::string& words,
                                            std::string& why) {
  if (is_reference(type.type) && (words == "null" || words == "none" || words.empty())) return Value{};
  if (type.type == ValueType::Asset && type.asset_kind) {
    if (!words.empty() && words.front() == '{') {
      // An inline description, as scene files hold them.
      auto doc = parse_json_text(words, "the description", why);
      if (!doc) return std::nullopt;
      AssetRef a = engine.assets().load(type.asset_kind, doc->root(), why);
      if (!a) return std::nullopt;
      return Value(a);
    }
    std::string error;
    auto key = JsonDocument::parse(JsonDocument::quote(words), "the key", error);
    AssetRef a = key ? engine.assets().load(type.asset_kind, key->root(), why) : nullptr;
    if (!a) {
      if (why.empty()) why = "no " + std::string(type.asset_kind) + " \"" + words + "\"";
      return std::nullopt;
    }
    return Value(a);
  }
  Value converted;
  if (!convert_argument(Value(words), type, converted)) {
    why = "\"" + words + "\" is not a " + type.describe();
    return std::nullopt;
  }
  return converted;
}

std::string field_value_words(const Value& value) {
  if (auto a = value.get_if<AssetRef>()) {
    if (!*a) return "null";
    if (!(*a)->key().empty()) return (*a)->key();
    return (*a)->description();
  }
  if (value.is_none()) return "null";
  return value.to_display();
}

}  // namespace engine
