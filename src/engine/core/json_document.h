// A parsed JSON document (a scene, a template, an asset's description) as the engine's file
// readers take it. The JSON library stays behind it: game code, tools and tests hold, parse and
// print documents, but only the engine's readers look inside (engine/core/internal/json.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// One value inside a document, as the engine's readers see it. Elsewhere it is only passed on
// by reference: a document's root() to build_scene and the asset loaders.
struct JsonNode;

class JsonDocument {
 public:
  // What a document holds; defined with the readers, so that this header needs no library.
  struct Storage;

  JsonDocument();  // null (so is one moved from)
  explicit JsonDocument(std::unique_ptr<Storage> storage);
  ~JsonDocument();
  JsonDocument(const JsonDocument& other);
  JsonDocument& operator=(const JsonDocument& other);
  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;

  // The deepest nesting of arrays and objects a document may have.
  static constexpr int kMaxDepth = 512;

  // Parses text; nothing when it is not JSON, with `error` naming `label` and saying why (a
  // syntax error, a number beyond the range of a double, or values nested deeper than kMaxDepth).
  static std::optional<JsonDocument> parse(std::string_view text, const std::string& label, std::string& error);
  // A document that is one string: an asset named by its key ("mesh:tank_hull").
  static JsonDocument string(std::string text);

  const JsonNode& root() const;
  // The text: compact with indent < 0, else one member a line, indented so many spaces.
  std::string dump(int indent = -1) const;

  // `text` as a JSON string, quoted and escaped, for code that writes JSON by hand.
  static std::string quote(std::string_view text);

 private:
  std::unique_ptr<Storage> storage_;
};

}  // namespace engine
