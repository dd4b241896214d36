#include "engine/core/json_document.h"

#include "engine/core/internal/json.h"

namespace engine {

using nlohmann::json;

// A document without storage (new, or moved from) reads as null.
JsonDocument::JsonDocument() = default;
JsonDocument::JsonDocument(std::unique_ptr<Storage> storage) : storage_(std::move(storage)) {}
// Defined here because deleting the storage needs the complete Storage type.
JsonDocument::~JsonDocument() = default;
JsonDocument::JsonDocument(const JsonDocument& other) { *this = other; }
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
  // A copy builds a new Storage, since a node refers to the value beside it and must not point
  // into another document.
  if (this != &other) storage_ = other.storage_ ? std::make_unique<Storage>(other.storage_->value) : nullptr;
  return *this;
}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;

namespace {

// Whether arrays and objects nest deeper than `limit` anywhere in the text. Copying, printing
// and reading a parsed value recurse once a level, so a text nested too deep is refused before
// it is parsed. Brackets inside strings do not count; a text that is not JSON at all is left
// for the parser to refuse.
bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char ch : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (ch == '\\') escaped = true;
      else if (ch == '"') in_string = false;
    } else if (ch == '"') {
      in_string = true;
    } else if (ch == '[' || ch == '{') {
      if (++depth > limit) return true;
    } else if (ch == ']' || ch == '}') {
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<JsonDocument> JsonDocument::parse(std::string_view text, const std::string& label, std::string& error) {
  if (nests_deeper_than(text, kMaxDepth)) {
    error = label + ": not valid JSON (values nested more than " + std::to_string(kMaxDepth) + " deep)";
    return std::nullopt;
  }
  try {
    return make_json_document(json::parse(text));
  } catch (const json::exception& e) {
    error = label + ": not valid JSON (" + e.what() + ")";
    return std::nullopt;
  }
}

JsonDocument JsonDocument::string(std::string text) { return make_json_document(json(std::move(text))); }

const JsonNode& JsonDocument::root() const {
  // Static, so the returned reference outlives the call.
  static const Storage null_document{json()};
  return storage_ ? storage_->node : null_document.node;
}

std::string JsonDocument::dump(int indent) const {
  // Text that is not valid UTF-8 is written with replacement characters rather than refused.
  return root().json.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string JsonDocument::quote(std::string_view text) {
  return json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace engine
