// Inside the engine's file readers: what a JsonDocument and a JsonNode hold (nlohmann JSON).
// Only the engine's own sources include this; public headers name JsonDocument and JsonNode.
#pragma once

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/json_document.h"

namespace engine {

struct JsonNode {
  const nlohmann::json& json;
};

struct JsonDocument::Storage {
  explicit Storage(nlohmann::json v) : value(std::move(v)) {}
  Storage(const Storage&) = delete;  // `node` refers to `value`
  Storage& operator=(const Storage&) = delete;
  nlohmann::json value;
  JsonNode node{value};
};

inline JsonDocument make_json_document(nlohmann::json value) {
  return JsonDocument(std::make_unique<JsonDocument::Storage>(std::move(value)));
}

inline const nlohmann::json& json_of(const JsonDocument& doc) { return doc.root().json; }

}  // namespace engine
