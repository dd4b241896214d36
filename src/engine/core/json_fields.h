// Small JSON documents that come from outside (HTTP requests and replies): one object of plain
// fields, or an array of such objects. Nested values are refused, so that code taking a
// request reads every field it accepts by name and a hostile body cannot make it walk a tree.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace engine {

// A plain JSON value: null, a boolean, a number (as a double) or a string.
using JsonScalar = std::variant<std::nullptr_t, bool, double, std::string>;

class JsonFields {
 public:
  JsonFields() = default;
  explicit JsonFields(std::map<std::string, JsonScalar, std::less<>> fields) : fields_(std::move(fields)) {}

  bool has(std::string_view name) const { return fields_.find(name) != fields_.end(); }
  // The field when it is of that kind; nothing when it is absent or of another kind.
  std::optional<std::string> string(std::string_view name) const;
  std::optional<double> number(std::string_view name) const;
  std::optional<bool> boolean(std::string_view name) const;
  // A number that is a whole number within [lo, hi]; nothing otherwise (a fraction, 1e300, NaN).
  std::optional<long long> whole_number(std::string_view name, long long lo, long long hi) const;
  const std::map<std::string, JsonScalar, std::less<>>& all() const { return fields_; }

 private:
  std::map<std::string, JsonScalar, std::less<>> fields_;
};

// Parses one object of plain fields; nothing (with `error` saying why) for text that is not
// JSON, not an object, or holds an array or object inside.
std::optional<JsonFields> parse_json_fields(std::string_view text, std::string& error);
// Parses an array of such objects (at most `max_items`).
std::optional<std::vector<JsonFields>> parse_json_field_list(std::string_view text, std::string& error,
                                                             std::size_t max_items = 100000);

}  // namespace engine
